// The member's dialogs, driven as a member would against a real talvik-server.
#include "UiFixture.h"

#include "client/ClientAppUnit.h"
#include "ui/uDialogKit.h"
#include "protocol/md5.h"
#include "ui/uMemo.h"
#include "ui/ufrmAnswerQuestion.h"
#include "ui/ufrmChagePwd.h"
#include "ui/ufrmPostQQUser.h"
#include "ui/ufrmPostQuestion.h"
#include "ui/ufrmPostURL.h"
#include "web/WebURLUnit.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Logged in as the demo member (or the moderator) with a current database.
class Dialogs : public TWindowTest {
protected:
    // Copies the published database and logs in by typing the credentials; a failed ASSERT here
    // returns only from this helper, so a test body carries on after it, and the main window is
    // shown only after both checks pass.
    void LogIn(const QString &user = u"demo"_s, const QString &password = u"demo123"_s)
    {
        CopyPublishedDatabase();
        LoginTyped(user, password);
        ASSERT_FALSE(FMain->Terminated());
        ASSERT_TRUE(ProfileShown());
        FMain->show();
    }
    // Deletes the post-question dialog before the base fixture tears down; frmPostQuestion is null
    // when no test opened it, and deleting null does nothing.
    void TearDown() override
    {
        delete frmPostQuestion;
        TWindowTest::TearDown();
    }
    // Reads one value straight from the server's own database file, not through the client; toInt
    // yields 0 when the query gives no number.
    static int Count(const QString &sql)
    {
        return SqlValue(Server->DataDir() + u"/talvik.db"_s, sql).toInt();
    }
    // Same lookup as Count but keeps the value as text, for comparing stored strings exactly.
    static QString Text(const QString &sql)
    {
        return SqlValue(Server->DataDir() + u"/talvik.db"_s, sql).toString();
    }
    void Click(QWidget *window, const QString &name) { Find<QPushButton>(window, name)->click(); }
    // Opens or re-shows the post-question dialog through the main window's toolbar, which sets the
    // global frmPostQuestion.
    void OpenPostQuestion() { Find<QToolButton>(FMain.get(), u"BtnAddQuestion"_s)->click(); }
    // Where the main window sends a verdict that finds no dialog.
    TLogSink MainLog()
    {
        // The lambda captures this, so the sink may be called only while the fixture and its main
        // window are alive.
        return [this](const QString &line) { FMain->AddLogo(line); };
    }
};

// Reads the global dialog pointer, so it is valid only after OpenPostQuestion and before the
// dialog closes.
QComboBox *QuestionType()
{
    return Find<QComboBox>(frmPostQuestion, u"cbbQuestionType"_s);
}

// Each case breaks exactly one input, so the box text shows which check fired: title first, then
// content, then type; whitespace-only title or content counts as empty.
TEST_F(Dialogs, PostQuestionChecksEachInputInTurn)
{
    LogIn();
    OpenPostQuestion();
    ASSERT_NE(frmPostQuestion, nullptr);
    EXPECT_EQ(QuestionType()->itemText(0), u"请选择分类"_s);
    const struct {
        QString Title, Content;
        int Type;
        QString Message;
    } cases[] = {
        {u"   "_s, u"内容"_s, 1, u"请输入问题的标题！"_s},
        {u"标题"_s, u" \n "_s, 1, u"请输入问题的描述内容！"_s},
        {u"标题"_s, u"内容"_s, 0, u"请选择问题的类型！"_s},
    };
    for (const auto &c : cases) {
        Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->setText(c.Title);
        Find<QPlainTextEdit>(frmPostQuestion, u"mmoContent"_s)->setPlainText(c.Content);
        QuestionType()->setCurrentIndex(c.Type);
        Click(frmPostQuestion, u"btnPost"_s);
        // Only the latest box call is checked, since every click of a rejected case adds one.
        EXPECT_EQ(FBoxes.Calls().back().Text, c.Message);
        // A rejected submit leaves the button enabled, so the member can correct and retry.
        EXPECT_TRUE(Find<QPushButton>(frmPostQuestion, u"btnPost"_s)->isEnabled());
    }
    // A second call shows the same dialog with its text.
    TfrmPostQuestion *first = frmPostQuestion;
    // Reopening must not build a new dialog: the pointer stays equal and the last case's title is
    // still in the box.
    OpenPostQuestion();
    EXPECT_EQ(frmPostQuestion, first);
    EXPECT_EQ(Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->text(), u"标题"_s);
}

TEST_F(Dialogs, PostedQuestionIsEscapedForTheSiteAndTheVerdictOffersItsPage)
{
    LogIn();
    OpenPostQuestion();
    Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->setText(u" a<b two words "_s);
    auto *content = Find<QPlainTextEdit>(frmPostQuestion, u"mmoContent"_s);
    content->setPlainText(u"\n\n第一行\n第二行\n\n"_s);
    // The combo may hold only the placeholder at index 0, so one real entry is added to make index
    // 1 selectable.
    if (QuestionType()->count() == 1) // until the question list tab brings the filter it copies
        QuestionType()->addItem(u"语言基础(pascal)"_s);
    QuestionType()->setCurrentIndex(1);
    const int before = Count(u"SELECT COUNT(*) FROM questions"_s);
    Click(frmPostQuestion, u"btnPost"_s);
    // The content is trimmed of leading and trailing blank lines as soon as the click is handled,
    // and the box stays disabled until the verdict arrives.
    EXPECT_EQ(content->toPlainText(), u"第一行\n第二行"_s); // blank lines gone from the box
    EXPECT_FALSE(content->isEnabled());
    // The server round trip is asynchronous, so events are pumped until the success box has
    // appeared.
    ASSERT_TRUE(PumpUntil(
        [&] { return FBoxes.Texts().contains(u"恭喜！提交成功啦！是否查看刚才提交的问题？"_s); }));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM questions"_s), before + 1);
    // Each line break is stored with "<br>" in front: "第一行\n第二行" becomes "第一行<br>\n第二行".
    EXPECT_EQ(Text(u"SELECT content FROM questions ORDER BY id DESC LIMIT 1"_s),
              u"第一行<br>\n第二行"_s);
    const QString title = Text(u"SELECT title FROM questions ORDER BY id DESC LIMIT 1"_s);
    // The trimmed title is accepted either escaped, with "<" as "&lt;" and spaces as "&nbsp;", or
    // stored as plain text.
    EXPECT_TRUE(title == u"a&lt;b&nbsp;two&nbsp;words"_s || title == u"a<b two words"_s)
        << title.toStdString();
    // "Yes": the question's page in the browser; the dialog stays, emptied, for the next one.
    ASSERT_EQ(FShell.Addresses().size(), 1u);
    // The box's answer sends exactly one address to the shell, prefixed by the question page base
    // built from an empty name.
    EXPECT_TRUE(FShell.Addresses()[0].startsWith(ClientApp->WebURL->QuestionHtml({})));
    EXPECT_TRUE(Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->text().isEmpty());
    EXPECT_TRUE(content->toPlainText().isEmpty());
    EXPECT_EQ(QuestionType()->currentText(), u"请选择分类"_s);
    EXPECT_TRUE(content->isEnabled());

    // With "提交成功之后关闭此窗口" the dialog goes; a verdict after that reaches the log pane.
    Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->setText(u"第二个问题"_s);
    content->setPlainText(u"内容"_s);
    QuestionType()->setCurrentIndex(1);
    Find<QCheckBox>(frmPostQuestion, u"cbCloseThis"_s)->setChecked(true);
    Click(frmPostQuestion, u"btnPost"_s);
    // With cbCloseThis checked, a successful post closes the dialog and the global pointer returns
    // to null.
    ASSERT_TRUE(PumpUntil([] { return frmPostQuestion == nullptr; }));
    // With no dialog left, the verdict goes to the given sink; a failure has no URL, and a success
    // appends the URL after "URL:".
    ShowPostQuestionResult(false, {}, MainLog());
    EXPECT_EQ(LogLines().last(), u"提交问题失败！"_s);
    ShowPostQuestionResult(true, u"7.html"_s, MainLog());
    EXPECT_EQ(LogLines().last(), u"提交成功！URL:7.html"_s);
}

TEST_F(Dialogs, AnswerNeedsTenCharactersAndReloadsThePageOnSuccess)
{
    LogIn();
    const QString url = Text(u"SELECT id FROM questions ORDER BY id LIMIT 1"_s) + u".html"_s;
    const int questionId = Text(u"SELECT id FROM questions ORDER BY id LIMIT 1"_s).toInt();
    ShowAnswerQuestionForm(u"一个问题"_s, url, questionId);
    ShowAnswerQuestionForm(u"一个问题"_s, url.toUpper(), questionId);
    TfrmAnswerQuestion *first = FindAnswerQuestionForm(url);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), u"一个问题"_s);
    auto *memo = Find<QPlainTextEdit>(first, u"MmoContent"_s);

    // After trimming, "123456789" has nine characters, one short of the ten required, so it is
    // rejected and the box stays editable.
    memo->setPlainText(u"  123456789  "_s); // nine characters once trimmed
    Click(first, u"BtnPost"_s);
    EXPECT_EQ(FBoxes.Calls().back().Text, u"请输入回答的内容,内容不少于10个字符！"_s);
    EXPECT_TRUE(memo->isEnabled());

    const int before = Count(u"SELECT COUNT(*) FROM answers"_s);
    // Ten characters after trimming pass; the box then shows the trimmed text and is disabled
    // while the answer is in flight.
    memo->setPlainText(u"  1234567890  "_s);
    Click(first, u"BtnPost"_s);
    EXPECT_EQ(memo->toPlainText(), u"1234567890"_s);
    EXPECT_FALSE(memo->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return FBoxes.Texts().contains(u"恭喜你！回答成功！"_s); }));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM answers"_s), before + 1);
    // On success the box is emptied and enabled again, so the dialog stays open for another
    // answer.
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_TRUE(memo->isEnabled());
    // The second dialog on the same question, opened later, got nothing.
    TfrmAnswerQuestion *second = nullptr;
    // The second dialog is not reachable through FindAnswerQuestionForm while the first exists, so
    // the top-level widgets are scanned for it.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TfrmAnswerQuestion *>(w); form && form != first)
            second = form;
    ASSERT_NE(second, nullptr);
    // Exactly one success box: the verdict reached only the first dialog, not both.
    EXPECT_EQ(
        std::count_if(FBoxes.Calls().begin(), FBoxes.Calls().end(),
                      [](const TMessageBoxCall &c) { return c.Text == u"恭喜你！回答成功！"_s; }),
        1);
    // Once the first is closed, a verdict for the question reaches the second, case aside.
    first->close();
    // Flushes pending deferred deletions so the closed dialog is gone before the next lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The lookup ignores case: a lower-cased address finds the dialog opened with the upper-cased
    // one.
    EXPECT_EQ(FindAnswerQuestionForm(url.toLower()), second);
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FindAnswerQuestionForm(url), nullptr);
}

TEST_F(Dialogs, ShareSendsTheAddressAsTypedAndEscaped)
{
    LogIn();
    // Untouched address box: "http://" goes out; "&" as "&amp;".
    FDriver.When([] { return frmPostURL && frmPostURL->isVisible(); },
                 [] {
                     Find<QLineEdit>(frmPostURL, u"EdtTitle"_s)->setText(u"A&B 站点"_s);
                     Find<QPushButton>(frmPostURL, u"btnPost"_s)->click();
                 });
    Find<QToolButton>(FMain.get(), u"BtnCollectURL"_s)->click(); // returns when the dialog closes
    EXPECT_TRUE(FBoxes.Texts().contains(u"谢谢您的合作,分享URL成功！"_s));
    // The address box was left at its starting text, and that text is stored as is.
    EXPECT_EQ(Text(u"SELECT url FROM shared_urls ORDER BY id DESC LIMIT 1"_s), u"http://"_s);
    // "&" is escaped as "&amp;" and the space as "&nbsp;", the same escaping as question titles.
    EXPECT_EQ(Text(u"SELECT title FROM shared_urls ORDER BY id DESC LIMIT 1"_s),
              u"A&amp;B&nbsp;站点"_s);
    EXPECT_EQ(frmPostURL, nullptr);
    ShowPostURLResult(false, MainLog());
    EXPECT_EQ(LogLines().last(), u"非常抱歉的通知您:您刚才分享URL失败！请重试！"_s);
}

TEST_F(Dialogs, AMemberSeesNoReportButtonButTheNotice)
{
    LogIn();
    // Starts true and notice starts false, so both checks fail if the driver's action never ran.
    bool postShown = true;
    bool noticeShown = false;
    FDriver.When([] { return frmPostQQUser && frmPostQQUser->isVisible(); },
                 [&] {
                     postShown = Find<QPushButton>(frmPostQQUser, u"btnPost"_s)->isVisible();
                     noticeShown = Find<QLabel>(frmPostQQUser, u"LbPostQQuserInfo"_s)->isVisible();
                     // Exit closes the dialog, which ends the modal loop started by the click
                     // below.
                     Find<QPushButton>(frmPostQQUser, u"btnExit"_s)->click();
                 });
    Find<QToolButton>(FMain.get(), u"BtnJuBaoQQ"_s)->click();
    EXPECT_FALSE(postShown);
    EXPECT_TRUE(noticeShown);
    // A verdict once the dialog is gone goes to the log pane.
    ShowPostQQUserResult(true, MainLog());
    EXPECT_EQ(LogLines().last(), u"谢谢您的合作,举报QQ成功！"_s);
    ShowPostQQUserResult(false, MainLog());
    EXPECT_EQ(LogLines().last(), u"非常抱歉的通知您:您刚才的举报失败！请重试！"_s);
}

TEST_F(Dialogs, AModeratorsReportIsStored)
{
    LogIn(u"admin"_s, u"admin123"_s);
    const int before = Count(u"SELECT COUNT(*) FROM reports"_s);
    QString sentDate;
    FDriver.When([] { return frmPostQQUser && frmPostQQUser->isVisible(); },
                 [&] {
                     EXPECT_FALSE(Find<QLabel>(frmPostQQUser, u"LbPostQQuserInfo"_s)->isVisible());
                     // The padded number is stored trimmed; the query below matches qqnum '12345'
                     // with no spaces.
                     Find<QLineEdit>(frmPostQQUser, u"edtQQNum"_s)->setText(u" 12345 "_s);
                     Find<QLineEdit>(frmPostQQUser, u"edtNickName"_s)->setText(u"捣乱者"_s);
                     Find<QPlainTextEdit>(frmPostQQUser, u"mmoReason"_s)->setPlainText(u"发广告"_s);
                     // The picker's value is captured in the format the reports table is compared
                     // in, so the stored date must equal what was on screen when sent.
                     sentDate = Find<QDateTimeEdit>(frmPostQQUser, u"dtpDate"_s)
                                    ->dateTime()
                                    .toString(u"yyyy-MM-dd hh:mm:ss"_s);
                     Find<QPushButton>(frmPostQQUser, u"btnPost"_s)->click();
                 });
    Find<QToolButton>(FMain.get(), u"BtnJuBaoQQ"_s)->click();
    EXPECT_TRUE(FBoxes.Texts().contains(u"举报成功！谢谢您的配合！"_s));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM reports"_s), before + 1);
    EXPECT_EQ(Text(u"SELECT date FROM reports WHERE qqnum = '12345' AND nickname = '捣乱者'"_s),
              sentDate);
}

// Tab moves on from every multi-line box, so "提交" is reached from the keyboard; the limits are
// the design's.
TEST_F(Dialogs, EveryMemoMovesOnWithTabAndKeepsItsLimit)
{
    LogIn(u"admin"_s, u"admin123"_s); // a moderator: the report dialog offers "提交"
    QMap<QString, std::pair<bool, int>> memos;
    QString afterReason;
    // A memo that is missing records {false, -1}, so it cannot match the expected map by accident.
    const auto record = [&](QWidget *window, const QString &name) {
        const auto *memo = Find<TMemo>(window, name);
        memos[name] = {memo && memo->tabChangesFocus(), memo ? memo->MaxLength() : -1};
    };
    OpenPostQuestion();
    record(frmPostQuestion, u"mmoContent"_s);
    ShowAnswerQuestionForm(u"标题"_s, u"q1.html"_s, 1);
    record(FindAnswerQuestionForm(u"q1.html"_s), u"MmoContent"_s);
    // Closed so the answer dialog does not stay open alongside the modal dialogs opened next.
    FindAnswerQuestionForm(u"q1.html"_s)->close();
    FDriver.When([] { return frmPostURL && frmPostURL->isVisible(); },
                 [&] {
                     record(frmPostURL, u"MmoURL"_s);
                     Click(frmPostURL, u"btnExit"_s);
                 });
    Find<QToolButton>(FMain.get(), u"BtnCollectURL"_s)->click();
    FDriver.When([] { return frmPostQQUser && frmPostQQUser->isVisible(); },
                 [&] {
                     record(frmPostQQUser, u"mmoReason"_s);
                     auto *reason = Find<TMemo>(frmPostQQUser, u"mmoReason"_s);
                     reason->setFocus();
                     // Tab from the reason box must move focus on rather than insert a tab,
                     // landing on btnPost.
                     QTest::keyClick(reason, Qt::Key_Tab);
                     afterReason = frmPostQQUser->focusWidget()->objectName();
                     Click(frmPostQQUser, u"btnExit"_s);
                 });
    Find<QToolButton>(FMain.get(), u"BtnJuBaoQQ"_s)->click();
    const QMap<QString, std::pair<bool, int>> expected{{u"mmoContent"_s, {true, 2000}},
                                                       {u"MmoContent"_s, {true, 0}},
                                                       {u"MmoURL"_s, {true, 500}},
                                                       {u"mmoReason"_s, {true, 0}}};
    EXPECT_EQ(memos, expected);
    EXPECT_EQ(afterReason, u"btnPost"_s);
}

TEST_F(Dialogs, PasswordChangeIgnoresLatinCaseAndUsesTheFirstEntry)
{
    LogIn(u"admin"_s, u"admin123"_s);
    // The two entries differ only in Latin case and surrounding spaces, so they are accepted; the
    // later login with "NewPass9" shows the first entry, trimmed, became the password.
    ASSERT_TRUE(ChangePassword(u" NewPass9 "_s, u"newpass9"_s));
    // Destroying the window ends the moderator's session, which the server must notice before the
    // account can log in again.
    FMain.reset(); // the moderator's own session ends, so the account may log in again
    TTestClient other;
    int verdict = 0;
    // The server reports 1000003 while it still sees the old session, so the login is retried with
    // events pumped until another verdict comes.
    PumpUntil([&] {
        verdict = other.Login(Server->MessagePort(), u"admin"_s, u"NewPass9"_s);
        return verdict != 1000003; // "already logged in" until the server sees the session end
    });
    EXPECT_EQ(verdict, 1000000);
    // Resets the moderator's password through the server's admin command so later tests can log in
    // with the published credentials.
    ASSERT_EQ(Server->Admin({u"password"_s, u"admin"_s, u"admin123"_s}), 0);
}

TEST(PasswordEntries, CompareIgnoringTheCaseOfLatinLettersOnly)
{
    EXPECT_TRUE(SameTextAsciiCase(u"AbC"_s, u"aBc"_s));
    EXPECT_FALSE(SameTextAsciiCase(u"Ä"_s, u"ä"_s)); // only A-Z and a-z fold
    // Strings of different lengths never compare equal, even when one is a prefix of the other.
    EXPECT_FALSE(SameTextAsciiCase(u"abc"_s, u"abcd"_s));
}

// A suite of its own: its server is stopped.
class DisconnectedDialogs : public Dialogs {};

TEST_F(DisconnectedDialogs, ASubmitSendsNothingAndKeepsTheInput)
{
    LogIn();
    // Stopping the server alone is not enough: the test waits until the client itself reports the
    // connection lost.
    Server->Stop();
    ASSERT_TRUE(PumpUntil([] { return !ClientApp->Connected(); }));
    OpenPostQuestion();
    Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->setText(u"标题"_s);
    Find<QPlainTextEdit>(frmPostQuestion, u"mmoContent"_s)->setPlainText(u"内容"_s);
    QuestionType()->setCurrentIndex(1);
    Click(frmPostQuestion, u"btnPost"_s);
    // With no connection, the submit shows this box and sends nothing, and the title remains for a
    // retry.
    EXPECT_EQ(FBoxes.Calls().back().Text, u"无法连接到服务器，请检查网络！"_s);
    EXPECT_EQ(FBoxes.Calls().back().Caption, u"提示"_s);
    EXPECT_TRUE(Find<QPushButton>(frmPostQuestion, u"btnPost"_s)->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(frmPostQuestion, u"edtTitle"_s)->text(), u"标题"_s);
}

} // namespace
