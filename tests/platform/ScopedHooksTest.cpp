/*
 * Checks that the message box, shell and clock hooks are scoped. Each recorder or ScopedSource
 * installs its handler for its lifetime and, when destroyed, puts back the handler it found, so
 * nested guards unwind in order. It also checks that a message box recorder answers from its queue
 * of results before falling back to its default.
 */
#include "platform/core/Clock.h"
#include "support/HookRecorders.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TMsgResult Ask(const QString &text)
{
    // The result comes from whichever message box handler is installed at the time of the call.
    return MessageBox::Show(text, u"提示"_s, TMsgIcon::Question, TMsgButtons::YesNo);
}

TEST(ScopedHooks, EachGuardPutsBackTheHandlerItFound)
{
    {
        TMessageBoxRecorder outer(TMsgResult::No);
        TShellRecorder outerShell;
        {
            TMessageBoxRecorder inner;
            TShellRecorder innerShell;
            EXPECT_EQ(Ask(u"inner"_s), TMsgResult::Yes); // the first button, as without a handler
            Shell::Open(u"http://127.0.0.1/inner"_s);
            EXPECT_EQ(inner.Texts(), QStringList{u"inner"_s});
            EXPECT_EQ(innerShell.Addresses(), QStringList{u"http://127.0.0.1/inner"_s});
        }
        EXPECT_EQ(Ask(u"outer"_s), TMsgResult::No);
        Shell::Open(u"http://127.0.0.1/outer"_s);
        EXPECT_EQ(outer.Texts(), QStringList{u"outer"_s});
        EXPECT_EQ(outerShell.Addresses(), QStringList{u"http://127.0.0.1/outer"_s});
    }
    EXPECT_EQ(Ask(u"nobody"_s), TMsgResult::Yes); // no handler left behind

    const QDateTime fixed(QDate(2009, 6, 1), QTime(12, 0));
    {
        const Clock::ScopedSource clock([&fixed] { return fixed; });
        EXPECT_EQ(Clock::Now(), fixed);
    }
    EXPECT_NE(Clock::Now(), fixed);
}

TEST(ScopedHooks, TheBoxRecorderAnswersFromItsQueueThenWithItsDefault)
{
    TMessageBoxRecorder boxes(TMsgResult::Cancel);
    // The two queued answers are used up in order; the third box gets the default Cancel, and the
    // OnShow callback sees all three.
    boxes.Answer(TMsgResult::No);
    boxes.Answer(TMsgResult::Yes);
    int seen = 0;
    boxes.OnShow([&seen](const TMessageBoxCall &) { ++seen; });
    EXPECT_EQ(Ask(u"1"_s), TMsgResult::No);
    EXPECT_EQ(Ask(u"2"_s), TMsgResult::Yes);
    EXPECT_EQ(Ask(u"3"_s), TMsgResult::Cancel);
    EXPECT_EQ(seen, 3);
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Last().Text, u"3"_s);
    EXPECT_EQ(boxes.Last().Buttons, TMsgButtons::YesNo);
}

} // namespace
