// The login dialog and the main window, driven as a member would against a real talvik-server.
#include "UiFixture.h"

#include "client/ClientAppUnit.h"
#include "data/uPathInfo.h"
#include "platform/core/IniFile.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "protocol/md5.h"
#include "server/ServerHarness.h"
#include "support/HookRecorders.h"
#include "support/LoopbackListener.h"
#include "support/TestSupport.h"
#include "ui/uDialogKit.h"
#include "ui/ufrmLogin.h"
#include "ui/ufrmMain.h"
#include "web/uQivPanelWebBrowser.h"
#include "web/uWebBrowserEmbed.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MainWindow : public TWindowTest {
protected:
    // "demo" remembered by the last start, the password in a store that keeps the dialog waiting.
    void RememberedInAWaitingStore(TCredentialStoreRecorder &store, const QString &secret,
                                   bool autoLogin)
    {
        CopyPublishedDatabase();
        store.SetSecret(u"demo"_s, secret);
        WriteConfig(Server->MessagePort(), u"[Login]\r\nSavePwd=1\r\nAutoLogin=%1\r\n"
                                           "UserName=demo\r\n"_s.arg(int(autoLogin)));
    }
};

TEST_F(MainWindow, FirstLoginDownloadsTheDatabaseThenLogsIn)
{
    TShownRecorder shown;
    LoginTyped(u"demo"_s, u"demo123"_s);
    ASSERT_FALSE(FMain->Terminated());
    EXPECT_TRUE(shown.Names().contains(u"PBarDownData"_s)); // the wait panel showed its bar
    EXPECT_EQ(LogLines(), QStringList({u"更新数据库成功！"_s, u"登录系统成功！欢迎您！"_s}));
    EXPECT_TRUE(QFile::exists(PathInfo->QuestionDataFile()));
    EXPECT_FALSE(QFile::exists(PathInfo->DownLoadDataFile()));
    EXPECT_EQ(FMain->StatusText(1), u"已经连接到服务器！"_s);
    ASSERT_TRUE(PumpUntil([&] { return !FMain->StatusText(3).isEmpty(); }));
    EXPECT_FALSE(FMain->StatusText(5).isEmpty());
    for (const char *name : {"mnOpenMainForm", "mnPostFile", "mnPostQuestion", "mnPostURL"})
        EXPECT_TRUE(Find<QAction>(FMain.get(), QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(FBoxes.Calls().empty());
}

TEST_F(MainWindow, CurrentDatabaseLogsInWithoutDownload)
{
    CopyPublishedDatabase();
    LoginTyped(u"demo"_s, u"demo123"_s);
    EXPECT_EQ(LogLines(), QStringList({u"登录系统成功！欢迎您！"_s}));
}

// The shared server goes away and comes back on the same ports with the same data.
TEST_F(MainWindow, TheServerStartedAgainHasTheWindowBackWithoutAsking)
{
    CopyPublishedDatabase();
    LoginTyped(u"demo"_s, u"demo123"_s);
    ASSERT_TRUE(ProfileShown());
    Server->Stop();
    ASSERT_TRUE(PumpUntil([&] { return FMain->StatusText(1) == u"正在重新连接服务器……"_s; }));
    EXPECT_FALSE(CheckServerConnection(FMain.get()));
    EXPECT_EQ(FBoxes.Texts(), QStringList{u"无法连接到服务器，请检查网络！"_s});
    ASSERT_TRUE(Server->Restart());
    ASSERT_TRUE(PumpUntil([&] { return LogLines().contains(u"重新登录成功！"_s); }, 10000));
    EXPECT_EQ(FMain->StatusText(1), u"已经连接到服务器！"_s);
    EXPECT_EQ(LogLines(), QStringList({u"登录系统成功！欢迎您！"_s, u"重新登录成功！"_s}));
    EXPECT_TRUE(CheckServerConnection(FMain.get()));
    EXPECT_EQ(FBoxes.Texts().size(), 1);
}

TEST_F(MainWindow, APasswordChangedWhileAwayEndsTheRetriesWithTheLoginMessage)
{
    CopyPublishedDatabase();
    LoginTyped(u"demo"_s, u"demo123"_s);
    ASSERT_TRUE(ProfileShown());
    Server->Stop();
    ASSERT_EQ(Server->Admin({u"password"_s, u"demo"_s, u"changed456"_s}), 0);
    ASSERT_TRUE(Server->Restart());
    ASSERT_TRUE(PumpUntil([&] { return !FBoxes.Texts().isEmpty(); }, 10000));
    EXPECT_EQ(FBoxes.Texts(), QStringList{u"您输入的密码有误！"_s});
    EXPECT_EQ(FMain->StatusText(1), u"已经和服务器断开连接！"_s);
    EXPECT_FALSE(FMain->Terminated()) << "the window stays as it was";
    PumpUntil([] { return false; }, 2000);
    EXPECT_EQ(FBoxes.Texts().size(), 1) << "shown once: no further attempt";
    EXPECT_EQ(Server->Admin({u"password"_s, u"demo"_s, u"demo123"_s}), 0);
}

TEST_F(MainWindow, FailedDownloadStillCompletesTheLogin)
{
    // A folder where the download goes: it cannot be written.
    ASSERT_TRUE(QDir().mkpath(PathInfo->DownLoadDataFile()));
    LoginTyped(u"demo"_s, u"demo123"_s);
    EXPECT_EQ(LogLines(), QStringList({u"更新数据库出错了！"_s, u"登录系统成功！欢迎您！"_s}));
}

TEST_F(MainWindow, DatabaseThatCannotBeReplacedIsToldAndTheLoginGoesOn)
{
    // A folder where the database file belongs: the download arrives but cannot take its place.
    ASSERT_TRUE(QDir().mkpath(PathInfo->QuestionDataFile() + u"/keep"_s));
    LoginTyped(u"demo"_s, u"demo123"_s);
    ASSERT_FALSE(FMain->Terminated());
    EXPECT_TRUE(FBoxes.Texts().contains(u"更新数据库失败！将继续使用原有的数据。"_s));
    EXPECT_EQ(LogLines(), QStringList({u"更新数据库失败！将继续使用原有的数据。"_s,
                                       u"登录系统成功！欢迎您！"_s}));
    EXPECT_TRUE(QFileInfo(PathInfo->QuestionDataFile()).isDir());
}

TEST_F(MainWindow, CancelEndsTheProgramWithoutShowingTheWindow)
{
    FDriver.When([] { return frmLogin && frmLogin->isVisible(); },
                 [] { Find<QPushButton>(frmLogin, u"btnCancle"_s)->click(); });
    FMain = std::make_unique<TfrmMain>();
    EXPECT_TRUE(FMain->Terminated());
    EXPECT_FALSE(FMain->isVisible());
    EXPECT_EQ(frmLogin, nullptr);
}

TEST_F(MainWindow, ExitFromTheTrayBeforeTheLoginEndsTheProgram)
{
    FDriver.When([] { return frmLogin && frmLogin->isVisible(); },
                 [] { Find<QAction>(frmMain, u"mnExitApp"_s)->trigger(); });
    FMain = std::make_unique<TfrmMain>(); // returns: the login dialog's loop has ended
    EXPECT_TRUE(FMain->Terminated());
    EXPECT_EQ(frmLogin, nullptr);
}

struct TLoginErrorCase {
    const char *Name;
    QString Admin; // the operator command that makes the server refuse
    QString Password;
    QString Message;
};

class LoginRefusal : public TWindowTest, public testing::WithParamInterface<TLoginErrorCase> {};

TEST_P(LoginRefusal, ShowsItsMessageAndLeavesTheDialogReadyForInput)
{
    const TLoginErrorCase &c = GetParam();
    if (!c.Admin.isEmpty()) {
        ASSERT_EQ(Server->Admin(c.Admin.split(u' ')), 0);
    }
    bool editable = false;
    TypeLogin(u"demo"_s, c.Password);
    FDriver.When([&] { return FBoxes.Calls().size() == 1 && frmLogin; },
                 [&] {
                     editable = Find<QLineEdit>(frmLogin, u"edtUser"_s)->isEnabled()
                                && !Find<QWidget>(frmLogin, u"PlWait"_s)->isVisible();
                     Find<QPushButton>(frmLogin, u"btnCancle"_s)->click();
                 });
    FMain = std::make_unique<TfrmMain>();
    if (!c.Admin.isEmpty()) {
        QString undo = c.Admin;
        Server->Admin(
            undo.replace(u" on"_s, u" off"_s).replace(u"lock "_s, u"unlock "_s).split(u' '));
    }
    ASSERT_EQ(FBoxes.Calls().size(), 1u);
    EXPECT_EQ(FBoxes.Calls()[0].Text, c.Message);
    EXPECT_EQ(FBoxes.Calls()[0].Caption, u"登陆失败"_s);
    EXPECT_EQ(FBoxes.Calls()[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(editable);
    EXPECT_TRUE(FMain->Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, LoginRefusal,
    testing::Values(TLoginErrorCase{"WrongPassword", {}, u"wrong"_s, u"您输入的密码有误！"_s},
                    TLoginErrorCase{"Locked", u"lock demo"_s, u"demo123"_s,
                                    u"该账号已经被锁定！请联系管理员！"_s},
                    TLoginErrorCase{"Maintenance", u"maintenance on"_s, u"demo123"_s,
                                    u"服务器在维护中！请稍候登录！"_s}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

// Every file the program wrote under its directory, searched for the password's bytes.
QStringList FilesHolding(const QString &dir, const QByteArray &secret)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            found.append(it.filePath());
    }
    return found;
}

// A plain "PassWord" from an older version: used for the auto-login, then moved to the
// credential store, or, where none answers, turned into the login digest.
TEST_F(MainWindow, RememberedAutoLoginIsSentBeforeTheDialogShowsAndWrittenBack)
{
    CopyPublishedDatabase();
    for (const bool storeAnswers : {true, false}) {
        TCredentialStoreRecorder store(storeAnswers);
        IniFile ini(PathInfo->ConfigFile());
        ini.WriteBool(u"Login"_s, u"SavePwd"_s, true);
        ini.WriteBool(u"Login"_s, u"AutoLogin"_s, true);
        ini.WriteString(u"Login"_s, u"UserName"_s, u" demo "_s);
        ini.WriteString(u"Login"_s, u"PassWord"_s, u"demo123"_s);
        FMain = std::make_unique<TfrmMain>(); // no driver: nothing is typed
        ASSERT_FALSE(FMain->Terminated()) << storeAnswers;
        FMain.reset();
        ini = IniFile(PathInfo->ConfigFile());
        EXPECT_EQ(ini.ReadString(u"Login"_s, u"AutoLogin"_s), u"1"_s);
        EXPECT_EQ(ini.ReadString(u"Login"_s, u"SavePwd"_s), u"1"_s);
        EXPECT_EQ(ini.ReadString(u"Login"_s, u"UserName"_s), u" demo "_s); // stored as typed
        EXPECT_FALSE(ini.ValueExists(u"Login"_s, u"PassWord"_s)) << storeAnswers;
        if (storeAnswers) {
            EXPECT_EQ(store.Secrets().value(u"demo"_s), u"demo123"_s);
            EXPECT_FALSE(ini.ValueExists(u"Login"_s, u"PassWordMd5"_s));
        } else {
            EXPECT_EQ(ini.ReadString(u"Login"_s, u"PassWordMd5"_s), Md5Text(u"demo123"_s, 16));
        }
        EXPECT_EQ(FilesHolding(FDir->Path(), "demo123"), QStringList()) << storeAnswers;
    }
}

// Without a store only the digest is remembered: the next start logs in with it, the password
// edit showing a placeholder that is never sent.
TEST_F(MainWindow, ARememberedDigestLogsInWhereNoStoreAnswers)
{
    CopyPublishedDatabase();
    const TCredentialStoreRecorder none(false);
    const QString digest = Md5Text(u"demo123"_s, 16);
    WriteConfig(Server->MessagePort(),
                u"[Login]\r\nSavePwd=1\r\nAutoLogin=0\r\nUserName=demo\r\nPassWordMd5="_s + digest
                    + u"\r\n"_s);
    QString shown;
    FDriver.When([] { return frmLogin && frmLogin->isVisible(); },
                 [&] {
                     shown = Find<QLineEdit>(frmLogin, u"edtPwd"_s)->text();
                     Find<QPushButton>(frmLogin, u"btnLogin"_s)->click();
                 });
    FMain = std::make_unique<TfrmMain>();
    ASSERT_FALSE(FMain->Terminated()) << "the server took the digest";
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_NE(shown, digest);
    FMain.reset();
    EXPECT_EQ(IniFile(PathInfo->ConfigFile()).ReadString(u"Login"_s, u"PassWordMd5"_s), digest);
    EXPECT_EQ(FilesHolding(FDir->Path(), "demo123"), QStringList());
}

// A password typed over the placeholder is the one sent: here the remembered digest is of an old
// password the server refuses, the typed one logs in and its digest replaces the old one.
TEST_F(MainWindow, APasswordTypedOverThePlaceholderIsSentInsteadOfTheDigest)
{
    CopyPublishedDatabase();
    const TCredentialStoreRecorder none(false);
    WriteConfig(Server->MessagePort(),
                u"[Login]\r\nSavePwd=1\r\nAutoLogin=0\r\nUserName=demo\r\nPassWordMd5="_s
                    + Md5Text(u"old-password"_s, 16) + u"\r\n"_s);
    FDriver.When([] { return frmLogin && frmLogin->isVisible(); },
                 [] {
                     QLineEdit *edit = Find<QLineEdit>(frmLogin, u"edtPwd"_s);
                     edit->setFocus();
                     QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                     QTest::keyClicks(edit, u"demo123"_s);
                     QTest::keyClick(edit, Qt::Key_Return);
                 });
    // Were the old digest sent, the refusal's box would show; the member then gives up.
    FDriver.When([this] { return !FBoxes.Calls().empty(); },
                 [] { Find<QPushButton>(frmLogin, u"btnCancle"_s)->click(); });
    FMain = std::make_unique<TfrmMain>();
    ASSERT_FALSE(FMain->Terminated()) << FBoxes.Texts().join(u'\n').toStdString();
    FMain.reset();
    EXPECT_EQ(IniFile(PathInfo->ConfigFile()).ReadString(u"Login"_s, u"PassWordMd5"_s),
              Md5Text(u"demo123"_s, 16));
    EXPECT_EQ(FilesHolding(FDir->Path(), "demo123"), QStringList());
}

// A keyring that keeps the dialog waiting (its unlock prompt open): the dialog shows at once with
// what the file remembers, and the automatic login starts once the store gives the password.
TEST_F(MainWindow, TheDialogDoesNotWaitForTheStoreAndLogsInWhenItAnswers)
{
    TCredentialStoreRecorder store(TCredentialStoreRecorder::TMode::Silent);
    RememberedInAWaitingStore(store, u"demo123"_s, true);
    QString user;
    QString password = u"?"_s;
    bool remember = false;
    FDriver.When([] { return frmLogin && frmLogin->isVisible(); },
                 [&] {
                     user = Find<QLineEdit>(frmLogin, u"edtUser"_s)->text();
                     password = Find<QLineEdit>(frmLogin, u"edtPwd"_s)->text();
                     remember = Find<QCheckBox>(frmLogin, u"CbSavePwd"_s)->isChecked()
                                && Find<QCheckBox>(frmLogin, u"CbAutoLogin"_s)->isChecked();
                     store.AnswerPending();
                 });
    FMain = std::make_unique<TfrmMain>();
    ASSERT_FALSE(FMain->Terminated()) << FBoxes.Texts().join(u'\n').toStdString();
    EXPECT_EQ(user, u"demo"_s);
    EXPECT_EQ(password, QString());
    EXPECT_TRUE(remember);
    EXPECT_EQ(store.Calls(), 1) << "the password the store gave is not written back";
}

// What the member types while the store keeps the dialog waiting wins over its late answer.
TEST_F(MainWindow, APasswordTypedWhileTheStoreWaitsWinsOverItsAnswer)
{
    TCredentialStoreRecorder store(TCredentialStoreRecorder::TMode::Silent);
    RememberedInAWaitingStore(store, u"an old password"_s, false);
    FDriver.When([] { return frmLogin && frmLogin->isVisible(); },
                 [&] {
                     QLineEdit *edit = Find<QLineEdit>(frmLogin, u"edtPwd"_s);
                     QTest::keyClicks(edit, u"demo123"_s);
                     store.AnswerPending();
                     QTest::keyClick(edit, Qt::Key_Return);
                 });
    FMain = std::make_unique<TfrmMain>();
    ASSERT_FALSE(FMain->Terminated()) << FBoxes.Texts().join(u'\n').toStdString();
    FMain.reset();
    EXPECT_EQ(store.Secrets().value(u"demo"_s), u"demo123"_s);
    EXPECT_FALSE(IniFile(PathInfo->ConfigFile()).ValueExists(u"Login"_s, u"PassWordMd5"_s));
}

// After a refusal the member retypes the password: the caret is there, the old text selected.
TEST_F(MainWindow, ARefusedLoginLeavesTheCaretInThePasswordBox)
{
    TypeLogin(u"demo"_s, u"wrong"_s);
    QString focused = u"nothing"_s;
    QString selected;
    FDriver.When([this] { return !FBoxes.Calls().empty(); },
                 [&] {
                     if (const QWidget *widget = QApplication::focusWidget())
                         focused = widget->objectName();
                     selected = Find<QLineEdit>(frmLogin, u"edtPwd"_s)->selectedText();
                     Find<QPushButton>(frmLogin, u"btnCancle"_s)->click();
                 });
    FMain = std::make_unique<TfrmMain>();
    ASSERT_TRUE(FMain->Terminated());
    EXPECT_EQ(focused, u"edtPwd"_s);
    EXPECT_EQ(selected, u"wrong"_s);
}

// A password typed with "记住密码" goes to the store; the file keeps neither it nor its digest.
TEST_F(MainWindow, ATypedRememberedPasswordGoesToTheStoreOnly)
{
    CopyPublishedDatabase();
    TCredentialStoreRecorder store;
    LoginTyped(u"demo"_s, u"demo123"_s, true);
    ASSERT_FALSE(FMain->Terminated());
    FMain.reset();
    EXPECT_EQ(store.Secrets().value(u"demo"_s), u"demo123"_s);
    const IniFile ini(PathInfo->ConfigFile());
    EXPECT_FALSE(ini.ValueExists(u"Login"_s, u"PassWord"_s));
    EXPECT_FALSE(ini.ValueExists(u"Login"_s, u"PassWordMd5"_s));
    EXPECT_EQ(FilesHolding(FDir->Path(), "demo123"), QStringList());
}

TEST_F(MainWindow, AutoLoginThatCannotConnectLeavesAnEditableDialog)
{
    const quint16 closed = TLoopbackListener().Port(); // nothing listens there any more
    WriteConfig(closed, u"[Login]\r\nSavePwd=1\r\nAutoLogin=1\r\nUserName=demo\r\n"
                        "PassWord=demo123\r\n"_s);
    bool editable = false;
    FDriver.When(
        [] {
            return frmLogin && frmLogin->isVisible()
                   && Find<QLineEdit>(frmLogin, u"edtUser"_s)->isEnabled();
        },
        [&] {
            editable = true;
            Find<QPushButton>(frmLogin, u"btnCancle"_s)->click();
        });
    FMain = std::make_unique<TfrmMain>();
    EXPECT_TRUE(editable);
    EXPECT_TRUE(FBoxes.Texts().contains(u"无法连接到服务器，请检查网络！"_s));
    EXPECT_TRUE(FMain->Terminated());
}

TEST_F(MainWindow, EmptyInputIsRefusedWithoutSending)
{
    FDriver.When([] { return frmLogin && frmLogin->isVisible(); },
                 [] { Find<QPushButton>(frmLogin, u"btnLogin"_s)->click(); });
    FDriver.When([&] { return FBoxes.Calls().size() == 1; },
                 [] {
                     QTest::keyClicks(Find<QLineEdit>(frmLogin, u"edtUser"_s), u"  "_s);
                     QTest::keyClicks(Find<QLineEdit>(frmLogin, u"edtPwd"_s), u"x"_s);
                     Find<QPushButton>(frmLogin, u"btnLogin"_s)->click();
                 });
    FDriver.When([&] { return FBoxes.Calls().size() == 2; },
                 [] {
                     Find<QLineEdit>(frmLogin, u"edtUser"_s)->setText(u"demo"_s);
                     Find<QLineEdit>(frmLogin, u"edtPwd"_s)->setText(u" "_s);
                     Find<QPushButton>(frmLogin, u"btnLogin"_s)->click();
                 });
    FDriver.When([&] { return FBoxes.Calls().size() == 3; },
                 [] { Find<QPushButton>(frmLogin, u"btnCancle"_s)->click(); });
    FMain = std::make_unique<TfrmMain>();
    ASSERT_EQ(FBoxes.Calls().size(), 3u);
    EXPECT_EQ(FBoxes.Calls()[0].Text, u"用户名不允许为空！"_s);
    EXPECT_EQ(FBoxes.Calls()[1].Text, u"用户名不允许为空！"_s);
    EXPECT_EQ(FBoxes.Calls()[2].Text, u"密码不允许为空！"_s);
}

TEST_F(MainWindow, NoticesCommandsAndTabs)
{
    CopyPublishedDatabase();
    LoginTyped(u"demo"_s, u"demo123"_s);
    ASSERT_FALSE(FMain->Terminated());
    FMain->show();

    // The notices the server sends right after the login, while the notice page is still loading.
    ASSERT_TRUE(PumpUntil([] { return NoticeText().contains(u"提问前先搜一搜"_s); }, 30000));

    // Two notices of type 0 one below the other.
    ASSERT_EQ(Server->Admin({u"notice"_s, u"第一条"_s, u"第一条公告"_s}), 0);
    ASSERT_EQ(Server->Admin({u"notice"_s, u"第二条"_s, u"第二条公告"_s}), 0);
    // The server picks operator notices up within two seconds; the engine appends them after that.
    ASSERT_TRUE(PumpUntil([] { return NoticeText().contains(u"第二条公告"_s); }, 30000));
    const QString notices = NoticeText();
    EXPECT_LT(notices.indexOf(u"第一条公告"_s), notices.indexOf(u"第二条公告"_s));

    // Another member's question arrives as a type-1 notice: a log line and a local row.
    TTestClient other;
    ASSERT_EQ(other.Login(Server->MessagePort(), u"admin"_s, u"admin123"_s), 1000000);
    TProtocolPostQuestion post;
    post.SetNickName(u"管理员"_s);
    post.SetTitle(u"新问题的标题"_s);
    post.SetContent(u"内容"_s);
    post.SetClassification(54);
    other.Send(post);
    ASSERT_TRUE(PumpUntil([] { return LogLines().contains(u"有新的问题:[新问题的标题]"_s); }));
    // The questions added in one turn of the event loop are committed at the next.
    const QString stored = u"SELECT COUNT(*) FROM T_LocalQuestion WHERE F_Title = '新问题的标题'"_s;
    EXPECT_TRUE(
        PumpUntil([&] { return SqlValue(PathInfo->QuestionDataFile(), stored).toInt() == 1; }));

    // A type-1 notice whose record does not decode changes nothing and escapes nowhere.
    const int lines = int(LogLines().size());
    ClientApp->OnNoticeEvent()(ClientApp, 1, {}, u"not json"_s);
    EXPECT_EQ(LogLines().size(), lines);

    // "上传资源": its message and the same log line.
    Find<QToolButton>(FMain.get(), u"BtnPostShareFile"_s)->click();
    EXPECT_TRUE(FBoxes.Texts().contains(u"上传文件功能暂时不对外开放！"_s));
    EXPECT_EQ(LogLines().last(), u"上传文件功能暂时不对外开放！"_s);

    // No unit finder beside the program: nothing at all.
    const size_t boxes = FBoxes.Calls().size();
    Find<QToolButton>(FMain.get(), u"BtnDeclSeek"_s)->click();
    EXPECT_EQ(FBoxes.Calls().size(), boxes);

    // Closing "问题列表" falls back to "最新推荐问题"; the side bar brings it back.
    auto *pages = Find<QTabWidget>(FMain.get(), u"CenterPageControl"_s);
    pages->setTabVisible(1, true);
    pages->setCurrentIndex(1);
    Find<QToolButton>(pages, u"CloseButton"_s)->click();
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_FALSE(pages->isTabVisible(1));
    Find<QToolButton>(pages, u"CloseButton"_s)->click(); // the first page stays
    EXPECT_TRUE(pages->isTabVisible(0));

    // Without a tray (as offscreen) minimising leaves a minimised window, never a hidden one;
    // "打开主窗口" brings it back. The desktop tests minimise into a real tray.
    FMain->showMinimized();
    bool settled = false; // queued after whatever the minimising queued
    QMetaObject::invokeMethod(
        FMain.get(), [&] { settled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&] { return settled; }));
    EXPECT_TRUE(FMain->isVisible());
    EXPECT_TRUE(FMain->isMinimized());
    Find<QAction>(FMain.get(), u"mnOpenMainForm"_s)->trigger();
    EXPECT_TRUE(FMain->isVisible());
    EXPECT_FALSE(FMain->isMinimized());

    // A password change verdict shows its box.
    ClientApp->ChagePwd(Md5Text(u"demo123"_s, 16));
    ASSERT_TRUE(PumpUntil([&] { return FBoxes.Texts().contains(u"恭喜你！更改密码成功！"_s); }));
}

} // namespace
