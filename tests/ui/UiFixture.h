#pragma once

// The fixture of the window tests: a real talvik-server seeded with the demo community, a fresh
// program directory whose "Config.dat" points at it, and the main window logged in as a member
// would, through the real login dialog.
#include "UiTestSupport.h"

#include "data/uPathInfo.h"
#include "server/ServerHarness.h"
#include "support/TestSupport.h"
#include "ui/ufrmLogin.h"
#include "ui/ufrmMain.h"
#include "web/uQivPanelWebBrowser.h"
#include "web/uWebBrowserEmbed.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

inline QStringList LogLines()
{
    const auto *log = Find<QPlainTextEdit>(frmMain, u"MmoLogos"_s);
    QStringList lines;
    for (const QString &line : log->toPlainText().split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.mid(21)); // after "yyyy-mm-dd hh:mm:ss  "
    return lines;
}

inline QString NoticeText()
{
    return PageText(Find<TQivPanelWebBrowser>(frmMain, u"WebNotice"_s));
}

class TWindowTest : public TSeededServerSuite {
protected:
    void SetUp() override
    {
        FDir = std::make_unique<TTempProgramDir>();
        // The question database is reached through its data link file, as the program ships it.
        QFile::copy(qEnvironmentVariable("TALVIK_BIN_DIR") + u"/QuestionData.udl"_s,
                    FDir->File(u"QuestionData.udl"_s));
        WriteConfig(Server->MessagePort());
    }
    void TearDown() override
    {
        FMain.reset();
        FDir.reset();
    }

    void WriteConfig(quint16 port, const QString &login = {})
    {
        FDir->Write(u"Config.dat"_s, CommunityConfig(port, Server->HttpPort(), login));
    }

    // The login as a member makes it: the driver types and clicks inside the dialog's modal loop.
    void LoginTyped(const QString &user, const QString &password, bool savePwd = false)
    {
        FMain = StartSession(FDriver, user, password, savePwd);
    }
    // The profile, a moderator's rights among it, comes after the login: true once it is shown.
    bool ProfileShown()
    {
        return PumpUntil([&] { return !FMain->StatusText(3).isEmpty(); });
    }
    void TypeLogin(const QString &user, const QString &password, bool savePwd = false)
    {
        AnswerLogin(FDriver, user, password, savePwd);
    }

    // "更改密码" as the member uses it: the two entries typed in the dialog, then OK; true once the
    // change is confirmed.
    bool ChangePassword(const QString &newPassword, const QString &again)
    {
        FDriver.When([] { return QApplication::activeModalWidget(); },
                     [=] {
                         QWidget *dialog = QApplication::activeModalWidget();
                         Find<QLineEdit>(dialog, u"EdtNewPwd"_s)->setText(newPassword);
                         Find<QLineEdit>(dialog, u"EdtNewPwd1"_s)->setText(again);
                         Find<QPushButton>(dialog, u"BtnOk"_s)->click();
                     });
        Find<QToolButton>(FMain.get(), u"BtnSystemSet"_s)->click();
        return PumpUntil([&] { return FBoxes.Texts().contains(u"恭喜你！更改密码成功！"_s); });
    }

    // A database file whose digest matches the published one: the login downloads nothing.
    void CopyPublishedDatabase()
    {
        QFile::remove(PathInfo->QuestionDataFile());
        ASSERT_TRUE(QFile::copy(Server->DataDir() + u"/published/DataFile.dat"_s,
                                PathInfo->QuestionDataFile()));
    }

    // No test reaches the desktop's own keyring; a test that wants a store puts its own in place.
    TCredentialStoreRecorder FNoStore{false};
    std::unique_ptr<TTempProgramDir> FDir;
    TMessageBoxRecorder FBoxes;
    TShellRecorder FShell;
    TUiDriver FDriver;
    std::unique_ptr<TfrmMain> FMain;
};

// The first value of a query on an SQLite file: the server's store (what a request left there) or
// the local question database.
QVariant SqlValue(const QString &DatabaseFile, const QString &Sql);
