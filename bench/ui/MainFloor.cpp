// The floor of the main window's start-up after an automatic login: the client object's login
// from the program directory's settings, the question database downloaded when the login
// announces another, then one window showing the recommended page as the main window loads it.
// The same server round trips and page load, none of the windows. Its window title, "MainFloor",
// is what the timing script waits for.
//
//   main-floor PROGRAM_DIR USER PASSWORD
#include "client/ClientAppUnit.h"
#include "data/HttpDownThreadUnit.h"
#include "data/ProgramObjects.h"
#include "platform/core/MessageWindow.h"
#include "platform/core/ProgramDir.h"
#include "platform/gui/WebView.h"
#include "web/WebURLUnit.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    PrepareWebEngine();
    QApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: main-floor PROGRAM_DIR USER PASSWORD\n");
        return EXIT_FAILURE;
    }
    ProgramDir::SetOverride(QString::fromLocal8Bit(argv[1]));
    const TProgramObjects objects;
    WebView page; // the engine starts now, as the login dialog's banner starts it
    page.setWindowTitle(QStringLiteral("MainFloor"));
    TClientApp client;
    ClientApp = &client;
    const MessageWindow downloads([&client](TMessage &m) {
        if (m.Msg == WM_DOWNDATA_FINISH)
            client.UpdateQuestionData();
        if (m.Msg == WM_DOWNDATA_FINISH || m.Msg == WM_DOWNDATA_ERROR)
            client.FinishLogin();
    });
    client.SetMainFormHandle(downloads.Handle());
    client.SetOnLoginEvent([&](TObject *, int LoginErrorid) {
        if (LoginErrorid != LOGIN_OK) {
            std::fprintf(stderr, "main-floor: login refused (%d)\n", LoginErrorid);
            QApplication::exit(EXIT_FAILURE);
            return;
        }
        page.Navigate(client.WebURL->DingQuestionURL());
        page.showMaximized();
    });
    client.Login(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int status = QApplication::exec();
    ClientApp = nullptr;
    return status;
}
