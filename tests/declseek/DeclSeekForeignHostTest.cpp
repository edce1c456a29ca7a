/*
 * Loads the DeclSeek library into a process that has no Qt application object and calls its two
 * exported entry points. The modal call must make an application for the call and leave none
 * afterwards. The modeless call must leave a QApplication running with the window shown. A
 * pre-routine runs when the library constructs its application and, only during the modal call,
 * polls until it can close the window so that call returns.
 */
#include "declseek/DeclSeekExports.h"
#include "platform/core/LibraryFileName.h"

#include <QApplication>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Also requires visibility, so a window that exists but is hidden does not count.
QWidget *FindWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == u"frmDeclSeek"_s && window->isVisible())
            return window;
    return nullptr;
}

// Shared between the test and the pre-routine. closeModalWindow is true only around the modal
// call, so the modeless call's application gets no watcher.
bool closeModalWindow = false;
bool modalWindowSeen = false;

// Runs inside the constructor of the application object the library makes: closes its window
// once the modal loop shows it (bounded).
void WatchForTheModalWindow()
{
    if (!closeModalWindow)
        return;
    auto *poll = new QTimer(QCoreApplication::instance());
    // Allocated on the heap so the timer's lambda can count across ticks; it is freed once polling
    // ends.
    auto *attempts = new int(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, attempts] {
        QWidget *window = FindWindow();
        // Polls at most 500 ticks of 10 ms. After that it closes whatever modal widget is active,
        // so the modal call still returns.
        if (!window && ++*attempts < 500)
            return;
        delete attempts;
        poll->stop();
        if (window) {
            modalWindowSeen = true;
            window->close();
        } else if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    poll->start(10);
}

// This host has no application object: the library must bring its own.
TEST(DeclSeekForeignHost, TheLibraryBringsItsOwnApplicationObject)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    QLibrary library(qEnvironmentVariable("TALVIK_BIN_DIR") + u'/'
                     + LibraryFileName(u"DeclSeek"_s));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    const auto modeless = reinterpret_cast<TShowDllFormProc>(library.resolve("ShowDllForm"));
    const auto modal = reinterpret_cast<TShowDllFormProc>(library.resolve("ShowDllModalForm"));
    ASSERT_TRUE(modal && modeless);

    // Qt runs routines added this way when a QCoreApplication is constructed, which here happens
    // inside the library.
    qAddPreRoutine(WatchForTheModalWindow);
    closeModalWindow = true;
    modal(0);
    closeModalWindow = false;
    EXPECT_TRUE(modalWindowSeen);
    EXPECT_EQ(QCoreApplication::instance(), nullptr); // made for the call, gone with it

    modeless(0);
    ASSERT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    QPointer<QWidget> window = FindWindow();
    ASSERT_TRUE(window);
    window->close();
    // The test expects the closed window to delete itself; this runs the pending deferred delete
    // now, so the QPointer can be checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

} // namespace
