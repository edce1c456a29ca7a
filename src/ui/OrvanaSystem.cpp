// The program entry of OrvanaSystem: one copy at a time per member, the program-wide objects, the
// main window (which runs the login dialog before it shows), the event loop.
#include "data/ProgramObjects.h"
#include "platform/core/MessageBox.h"
#include "platform/core/SingleInstance.h"
#include "platform/core/TerminationSignals.h"
#include "platform/gui/InstanceActivation.h"
#include "platform/gui/QtTranslations.h"
#include "platform/gui/WebView.h"
#include "platform/gui/WidgetHooks.h"
#include "ui/UiFonts.h"
#include "ui/uDialogKit.h"
#include "ui/ufrmMain.h"
#include "web/uQivPanelWebBrowser.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    PrepareWebEngine(); // the engine reads its switches before the application exists
    QApplication application(argc, argv);
    QGuiApplication::setApplicationDisplayName(u"Talvik问答知识库系统"_s);
    // A tray program: hiding the main window must not end it; "退出系统" and closing the main
    // window end it explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallWidgetHooks();
    InstallFontSubstitutes();
    InstallQtTranslations(u"zh_CN"_s); // stock buttons speak the program's language
    // Asked to terminate from outside: as "退出系统" does, also while the login dialog is open.
    QuitOnTerminationSignals([] {
        if (frmMain)
            frmMain->ExitApp();
        else
            CloseModalWindows();
    });

    const QString mutexName = u"Global\\QivAskSystem"_s;
    const SingleInstance mutex(mutexName);
    if (mutex.State() == SingleInstance::TState::Failed)
        return 0;
    if (mutex.State() == SingleInstance::TState::AlreadyExists) {
        InstanceActivation::Request(mutexName); // the running copy's window comes up
        MessageBox::Show(u"系统已经在运行中！"_s, u"Talvik问答系统"_s, TMsgIcon::Information);
        return 0;
    }
    const InstanceActivation secondStarts(mutexName);
    QObject::connect(&secondStarts, &InstanceActivation::Requested, &application, [] {
        if (frmMain)
            frmMain->BringToFront();
    });

    const TProgramObjects objects;
    // The login dialog shows first; the web engine starts once its banner has been painted.
    TQivPanelWebBrowser::HoldBrowsers();
    TfrmMain mainForm;
    if (mainForm.Terminated())
        return 0; // the login dialog was closed: every object is freed on the way out
    ShowMaximized(&mainForm);
    return QApplication::exec();
}
