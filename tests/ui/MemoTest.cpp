// The dialogs' multi-line box: Tab moves on, and a length limit refuses what goes beyond it without
// touching the text already there.
#include "UiTestSupport.h"

#include "ui/uMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A memo limited to Max units between an edit before it and a default button after it.
class MemoTest : public testing::Test {
protected:
    // Builds the memo with limit Max over Text, then the default button after it, and gives the
    // memo focus so that key clicks and input method events land in it; a Max of 0 takes input of
    // any length, as the NoLimitTakesEverything case expects.
    void Make(int Max, const QString &Text)
    {
        Memo = new TMemo(&Window);
        Memo->SetMaxLength(Max);
        Memo->setPlainText(Text);
        // With the cursor at the end, input is appended after Before unless a case selects all or
        // moves the cursor itself.
        Memo->moveCursor(QTextCursor::End);
        Button = new QPushButton(u"提交"_s, &Window);
        Button->setDefault(true);
        // Pressed counts clicks, so a test can tell whether a key reached the dialog's default
        // button.
        QObject::connect(Button, &QPushButton::clicked, Button, [this] { ++Pressed; });
        auto *layout = new QVBoxLayout(&Window);
        layout->addWidget(Memo);
        layout->addWidget(Button);
        Window.show();
        Memo->setFocus();
    }
    void Paste(const QString &Text)
    {
        // Pasting goes through the application clipboard, so it replaces whatever text the
        // clipboard held.
        QApplication::clipboard()->setText(Text);
        Memo->paste();
    }
    void Commit(const QString &Text)
    {
        // Only a commit string and no preedit, as an input method hands over finished text.
        QInputMethodEvent event;
        event.setCommitString(Text);
        QApplication::sendEvent(Memo, &event);
    }

    QDialog Window;
    TMemo *Memo = nullptr;
    QPushButton *Button = nullptr;
    int Pressed = 0;
};

struct TInputCase {
    const char *Name;
    int Max;
    QString Before;
    bool SelectAll; // the input replaces the whole text
    // Chooses which of the three input paths the case drives.
    enum { Typed, Pasted, Committed } How;
    QString Input;
    QString After;
};

class MemoInput : public MemoTest, public testing::WithParamInterface<TInputCase> {};

TEST_P(MemoInput, TakesWhatFitsAndKeepsWhatIsThere)
{
    const TInputCase &c = GetParam();
    Make(c.Max, c.Before);
    // The selection is made before the input, so the limit is counted after the selected text is
    // removed.
    if (c.SelectAll)
        Memo->selectAll();
    switch (c.How) {
    case TInputCase::Typed:
        QTest::keyClicks(Memo, c.Input);
        break;
    case TInputCase::Pasted:
        Paste(c.Input);
        break;
    case TInputCase::Committed:
        Commit(c.Input);
        break;
    }
    EXPECT_EQ(Memo->toPlainText(), c.After);
}

INSTANTIATE_TEST_SUITE_P(
    Limit, MemoInput,
    testing::Values(TInputCase{"TypingStopsAtTheLimit", 5, u"abc"_s, false, TInputCase::Typed,
                               u"defg"_s, u"abcde"_s},
                    TInputCase{"TypingReplacesASelection", 3, u"abc"_s, true, TInputCase::Typed,
                               u"xyz"_s, u"xyz"_s},
                    TInputCase{"APasteIsCutToFit", 6, u"地址"_s, false, TInputCase::Pasted,
                               u"http://x"_s, u"地址http"_s},
                    TInputCase{"APasteOnAFullBoxChangesNothing", 3, u"abc"_s, false,
                               TInputCase::Pasted, u"d"_s, u"abc"_s},
                    TInputCase{"APasteCountsTheSelectionItReplaces", 4, u"abcd"_s, true,
                               TInputCase::Pasted, u"123456"_s, u"1234"_s},
                    TInputCase{"ALineBreakIsOneUnitHoweverItCame", 5, u"a"_s, false,
                               TInputCase::Pasted, u"b\r\nc\rde"_s, u"ab\nc\n"_s},
                    TInputCase{"ACharacterOfTwoUnitsIsNeverHalved", 3, u"ab"_s, false,
                               TInputCase::Pasted, u"😀"_s, u"ab"_s},
                    TInputCase{"AnInputMethodsTextIsCutToFit", 4, u"问"_s, false,
                               TInputCase::Committed, u"题目内容"_s, u"问题目内"_s},
                    TInputCase{"NoLimitTakesEverything", 0, u"a"_s, false, TInputCase::Pasted,
                               QString(3000, u'x'), u"a"_s + QString(3000, u'x')}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

// "ab" is typed, the paste is cut to "cd", and X is refused; the first undo removes the cut paste,
// showing that the refused key added no undo step of its own.
TEST_F(MemoTest, AFullBoxKeepsItsUndoHistory)
{
    Make(4, {});
    QTest::keyClicks(Memo, u"ab"_s);
    Paste(u"cdefgh"_s);
    QTest::keyClick(Memo, Qt::Key_X);
    ASSERT_EQ(Memo->toPlainText(), u"abcd"_s);
    Memo->undo();
    EXPECT_EQ(Memo->toPlainText(), u"ab"_s);
    Memo->undo();
    EXPECT_EQ(Memo->toPlainText(), QString());
}

// With 5 of 6 units used and the cursor at the start, only "x" fits; "yz" is refused and the
// existing end of the text stays.
TEST_F(MemoTest, TypingAtTheStartOfAFullBoxKeepsItsEnd)
{
    Make(6, u"问题的内容"_s);
    Memo->moveCursor(QTextCursor::Start);
    QTest::keyClicks(Memo, u"xyz"_s);
    EXPECT_EQ(Memo->toPlainText(), u"x问题的内容"_s);
}

TEST_F(MemoTest, EnterInAFullBoxNeitherBreaksTheLineNorPressesTheDefaultButton)
{
    Make(3, u"abc"_s);
    // The line break does not fit, and the Return key must not pass on to the dialog either, so
    // Pressed stays 0.
    QTest::keyClick(Memo, Qt::Key_Return);
    EXPECT_EQ(Memo->toPlainText(), u"abc"_s);
    EXPECT_EQ(Pressed, 0);
}

TEST_F(MemoTest, TabMovesOnInsteadOfTypingATab)
{
    Make(0, u"内容"_s);
    // Tab moves focus only in an active window, so the test waits for activation before sending
    // the key.
    QApplication::setActiveWindow(&Window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    QTest::keyClick(Memo, Qt::Key_Tab);
    EXPECT_EQ(Memo->toPlainText(), u"内容"_s);
    EXPECT_EQ(QApplication::focusWidget(), Button);
}

} // namespace
