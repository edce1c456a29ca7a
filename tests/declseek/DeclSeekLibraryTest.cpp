/*
 * Loads the DeclSeek shared library into a process that already shows a host widget. It resolves
 * the ShowDllModalForm and ShowDllForm exports and checks the window each one opens under the
 * host's native handle. Because the modal call blocks, CloseWindowWhenShown starts a timer first;
 * the timer fires inside the modal loop and inspects the window, then closes it.
 */
#include "declseek/DeclSeekExports.h"
#include "platform/core/LibraryFileName.h"

#include <QApplication>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString LibraryPath()
{
    return qEnvironmentVariable("TALVIK_BIN_DIR") + u'/' + LibraryFileName(u"DeclSeek"_s);
}

QWidget *FindWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == u"frmDeclSeek"_s && window->isVisible())
            return window;
    return nullptr;
}

// Waits (bounded) inside the modal loop for the library's window, hands it to Inspect and closes it.
void CloseWindowWhenShown(std::function<void(QWidget *)> Inspect)
{
    // The timer has no parent and outlives this function, because it must keep firing while the
    // modal call blocks. It deletes itself once done.
    auto *poll = new QTimer;
    auto attempts = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, attempts, Inspect] {
        QWidget *window = FindWindow();
        // The bound is 500 ticks of 10 ms, about five seconds. If no window appears by then, any
        // active modal widget is closed so the blocking call returns and the test fails instead of
        // hanging.
        if (!window && ++*attempts < 500)
            return;
        if (window)
            Inspect(window);
        else if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        poll->deleteLater();
        if (window)
            window->close();
    });
    poll->start(10);
}

// Values are copied out while the window is open, since closing may free it.
struct TShown {
    QString Title;
    QWidget *Owner = nullptr;
    QSize Size;
};

TEST(DeclSeekLibrary, TheHostLoadsItAndOpensTheModalWindowItOwns)
{
    QWidget host;
    host.setObjectName(u"host"_s);
    host.show();

    QLibrary library(LibraryPath());
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    const auto modal = reinterpret_cast<TShowDllFormProc>(library.resolve("ShowDllModalForm"));
    const auto modeless = reinterpret_cast<TShowDllFormProc>(library.resolve("ShowDllForm"));
    ASSERT_TRUE(modal && modeless);

    TShown shown;
    CloseWindowWhenShown([&shown](QWidget *window) {
        shown = {window->windowTitle(), window->parentWidget(), window->size()};
    });
    modal(host.winId());
    EXPECT_EQ(shown.Title, u"对象所在单元搜索器"_s);
    EXPECT_EQ(shown.Owner, &host);
    EXPECT_EQ(shown.Size, QSize(386, 264));
    // After the modal call returns, no visible window with that name may remain.
    EXPECT_EQ(FindWindow(), nullptr);

    modeless(host.winId()); // returns at once, the window stays open
    QPointer<QWidget> window = FindWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentWidget(), &host);
    EXPECT_FALSE(window->isModal());
    window->close();
    // Runs pending deleteLater requests now, so QPointer can show that closing the window freed
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()); // it freed itself

    EXPECT_TRUE(library.unload());
    EXPECT_EQ(QCoreApplication::instance(), qApp); // the host's application object is untouched
}

} // namespace
