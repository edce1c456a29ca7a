#pragma once

#include "UiTestSupport.h"

#include "server/ServerHarness.h"
#include "support/TestSupport.h"
#include "ui/ufrmMain.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

template <typename T>
T *Find(QWidget *window, const QString &name)
{
    return window ? window->findChild<T *>(name) : nullptr;
}

// The lines of the main window's log pane, without their time stamps.
QStringList LogLines();

// The real main window against a real talvik-server (one per suite) in a fresh program directory.
class TMainWindowFixture : public TSeededServerSuite {
protected:
    void SetUp() override;
    void TearDown() override;

    void WriteConfig(quint16 port, const QString &login = {});
    // The login as a member makes it: the driver types and clicks inside the dialog's modal loop.
    void LoginTyped(const QString &user, const QString &password, bool savePwd = false);
    void TypeLogin(const QString &user, const QString &password, bool savePwd = false);
    // A database file whose digest matches the published one: the login downloads nothing.
    void CopyPublishedDatabase();

    std::unique_ptr<TTempProgramDir> FDir;
    TBoxRecorder FBoxes;
    TShellRecorder FShell;
    TUiDriver FDriver;
    std::unique_ptr<TfrmMain> FMain;
};
