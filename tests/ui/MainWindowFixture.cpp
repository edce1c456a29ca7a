/*
 * Sets up each main-window test's program directory and drives its login. SetUp makes a fresh
 * temporary directory, writes Config.dat pointing at the shared server's message and HTTP ports,
 * and adds the link file naming the question database. LoginTyped queues the typing with the
 * driver before it constructs TfrmMain, because that constructor only returns once the login
 * dialog's modal loop has ended. LogLines reads the log pane of the global frmMain.
 */
#include "MainWindowFixture.h"

#include "data/uPathInfo.h"
#include "ui/ufrmLogin.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;

QStringList LogLines()
{
    const auto *log = Find<QPlainTextEdit>(frmMain, u"MmoLogos"_s);
    QStringList lines;
    for (const QString &line : log->toPlainText().split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.mid(21)); // after "yyyy-mm-dd hh:mm:ss  "
    return lines;
}

void TMainWindowFixture::SetUp()
{
    FDir = std::make_unique<TTempProgramDir>();
    // No login section is written here; a test that needs one calls WriteConfig again, and that
    // call rewrites the whole file.
    WriteConfig(Server->MessagePort());
    // As the build lays the program directory out: the link file names the question database.
    FDir->Write(u"QuestionData.udl"_s,
                "[oledb]\r\nProvider=SQLite;Data Source=Data/DataFile.dat\r\n");
}

void TMainWindowFixture::TearDown()
{
    // The window goes first, while the directory it reads from still exists.
    FMain.reset();
    FDir.reset();
}

void TMainWindowFixture::WriteConfig(quint16 port, const QString &login)
{
    const QString http = u"http://127.0.0.1:%1/"_s.arg(Server->HttpPort());
    // The login text comes after [Web], so it can open sections of its own such as [Login].
    FDir->Write(u"Config.dat"_s, (u"[Server]\r\nhost=127.0.0.1\r\nPort=%1\r\n[Web]\r\n"
                                  "AskWebURL=%2ask/\r\nMainWebURL=%2\r\nBBSWebURL=%2bbs/\r\n"
                                  "SendIdeaURL=mailto:feedback@talvik.invalid\r\n"_s.arg(port)
                                      .arg(http)
                                  + login)
                                     .toUtf8());
}

void TMainWindowFixture::LoginTyped(const QString &user, const QString &password, bool savePwd)
{
    TypeLogin(user, password, savePwd);
    // The typing must be queued first, because this constructor blocks inside the dialog.
    FMain = std::make_unique<TfrmMain>();
}

void TMainWindowFixture::TypeLogin(const QString &user, const QString &password, bool savePwd)
{
    FDriver.When([] { return frmLogin && frmLogin->isVisible(); },
                 [=] {
                     QTest::keyClicks(Find<QLineEdit>(frmLogin, u"edtUser"_s), user);
                     QTest::keyClick(Find<QLineEdit>(frmLogin, u"edtUser"_s), Qt::Key_Return);
                     QTest::keyClicks(Find<QLineEdit>(frmLogin, u"edtPwd"_s), password);
                     // The check box is set before the final Return submits the dialog.
                     Find<QCheckBox>(frmLogin, u"CbSavePwd"_s)->setChecked(savePwd);
                     QTest::keyClick(Find<QLineEdit>(frmLogin, u"edtPwd"_s), Qt::Key_Return);
                 });
}

void TMainWindowFixture::CopyPublishedDatabase()
{
    // The old file is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(PathInfo->QuestionDataFile());
    ASSERT_TRUE(QFile::copy(Server->DataDir() + u"/published/DataFile.dat"_s,
                            PathInfo->QuestionDataFile()));
}
