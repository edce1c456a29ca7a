// The desktop tests run on a virtual X display of their own, started here before the application
// and ended after it; each test starts there the window manager or the tray host it needs. Their
// runtime directory is private too, so that no lock or socket of theirs meets a member's.
#include "platform/gui/QtTranslations.h"
#include "platform/gui/WebView.h"
#include "platform/gui/WidgetHooks.h"
#include "support/ChildProcess.h"
#include "ui/UiFonts.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Xvfb names the display it found free on its output once it accepts clients.
QByteArray StartDisplay(TChildProcess &Server, const QTemporaryDir &Dir)
{
    const QString number = Dir.filePath(u"display"_s);
    if (!Server.Start(QStandardPaths::findExecutable(u"Xvfb"_s),
                      {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x900x24"_s,
                       u"-nolisten"_s, u"tcp"_s},
                      number, Dir.filePath(u"xvfb.log"_s)))
        return {};
    for (int tick = 0; tick < 200 && Server.Running(); ++tick) {
        QFile file(number);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            if (text.endsWith('\n'))
                return ':' + text.trimmed();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    const QTemporaryDir runtime; // owner-only, as a member's runtime directory is
    TChildProcess server;
    const QByteArray display = StartDisplay(server, runtime);
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    PrepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallWidgetHooks();
    InstallFontSubstitutes();
    InstallQtTranslations(u"zh_CN"_s);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
