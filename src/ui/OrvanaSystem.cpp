// The program entry of OrvanaSystem: one copy at a time, the program-wide objects, the main
// window (which runs the login dialog before it shows), the event loop.
#include "data/ProgramObjects.h"
#include "platform/core/MessageBox.h"
#include "platform/core/SingleInstance.h"
#include "platform/core/TerminationSignals.h"
#include "platform/gui/WebView.h"
#include "platform/gui/WidgetHooks.h"
#include "ui/UiFonts.h"
#include "ui/ufrmMain.h"

#include <QApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    PrepareWebEngine(); // the engine reads its switches before the application exists
    QApplication application(argc, argv);
    // A tray program: hiding the main window must not end it; "退出系统" and closing the main
    // window end it explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallWidgetHooks();
    InstallFontSubstitutes();
    QuitOnTerminationSignals();

    const SingleInstance mutex(u"Global\\QivAskSystem"_s);
    if (mutex.State() == SingleInstance::TState::Failed)
        return 0;
    if (mutex.State() == SingleInstance::TState::AlreadyExists) {
        MessageBox::Show(u"系统已经在运行中！"_s, u"Talvik问答系统"_s, TMsgIcon::Information);
        return 0;
    }

    const TProgramObjects objects;
    TfrmMain mainForm;
    if (mainForm.Terminated())
        return 0; // the login dialog was closed: every object is freed on the way out
    // Without a window manager nothing maximises a window: take the screen's work area first.
    if (const QScreen *screen = mainForm.screen())
        mainForm.setGeometry(screen->availableGeometry());
    mainForm.showMaximized();
    return QApplication::exec();
}
