// The windows on an X display as a member's desktop has them: with and without a window manager
// (openbox), with and without a tray (trayer), each started by the test that needs it. Whatever
// the desktop, every window stays reachable.
#include "UiFixture.h"

#include "platform/core/MessageBox.h"
#include "platform/core/SingleInstance.h"
#include "platform/gui/InstanceActivation.h"
#include "protocol/md5.h"
#include "support/ChildProcess.h"
#include "ui/uDialogKit.h"
#include "ui/uTrayIcon.h"
#include "ui/ufrmAnswerQuestion.h"
#include "ui/ufrmPostQuestion.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A program of the desktop, started on the tests' display for one test and ended with it.
class TDesktopProgram {
public:
    TDesktopProgram(const QString &Program, QStringList Arguments)
    {
        FDir.setAutoRemove(true);
        for (QString &argument : Arguments)
            argument.replace(u"%DIR%"_s, FDir.path());
        FProcess.Start(QStandardPaths::findExecutable(Program), Arguments,
                       FDir.filePath(u"out.log"_s), FDir.filePath(u"err.log"_s));
    }
    ~TDesktopProgram() { Stop(); }
    bool Running() { return FProcess.Running(); }
    QString File(const QString &Name) const { return FDir.filePath(Name); }
    void Stop()
    {
        if (FProcess.Running()) {
            FProcess.Terminate();
            FProcess.WaitForFinished(10000);
        }
    }

private:
    QTemporaryDir FDir;
    TChildProcess FProcess;
};

// openbox, once it manages the screen: it runs its start-up command then.
std::unique_ptr<TDesktopProgram> StartWindowManager()
{
    auto manager = std::make_unique<TDesktopProgram>(
        u"openbox"_s, QStringList{u"--sm-disable"_s, u"--startup"_s, u"touch %DIR%/ready"_s});
    const QString ready = manager->File(u"ready"_s);
    EXPECT_TRUE(PumpUntil([&] { return QFile::exists(ready); }, 10000))
        << "openbox did not start (scripts/install-deps.sh installs it)";
    return manager;
}

// trayer, once Qt finds its tray.
std::unique_ptr<TDesktopProgram> StartTrayHost()
{
    auto tray = std::make_unique<TDesktopProgram>(
        u"trayer"_s, QStringList{u"--edge"_s, u"bottom"_s, u"--align"_s, u"right"_s,
                                 u"--widthtype"_s, u"request"_s, u"--height"_s, u"24"_s});
    EXPECT_TRUE(PumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "trayer did not start (scripts/install-deps.sh installs it)";
    return tray;
}

QRect WorkArea(const QWidget *Window)
{
    return Window->screen()->availableGeometry();
}

// Maximised by a window manager the frame fills the work area; without one the window does.
bool CoversWorkArea(const QWidget *Window)
{
    const QRect area = WorkArea(Window);
    return Window->isMaximized() && (Window->frameGeometry() == area || Window->geometry() == area);
}

bool CentredAt(const QWidget *Window, const QSize &Size)
{
    const QPoint offset = Window->geometry().center() - WorkArea(Window).center();
    return Window->size() == Size && !Window->isMaximized() && offset.manhattanLength() <= 40;
}

// Reachable: on the screen or in the task bar, never withdrawn.
bool InTaskBar(const QWidget *Window)
{
    return Window->isVisible() && Window->isMinimized();
}

// As the member's click on the title bar does: the window manager iconifies the window, and the
// program learns it from there (Qt's showMinimized would tell the program first).
void MinimiseThroughTheWindowManager(QWidget *Window)
{
    EXPECT_EQ(
        QProcess::execute(u"xdotool"_s, {u"windowminimize"_s, QString::number(Window->winId())}), 0)
        << "xdotool is missing (scripts/install-deps.sh installs it)";
}

bool Restored(const QWidget *Window)
{
    return Window->isVisible() && !Window->isMinimized();
}

class Desktop : public TWindowTest {
protected:
    void LogIn()
    {
        CopyPublishedDatabase();
        LoginTyped(u"demo"_s, u"demo123"_s);
        ASSERT_FALSE(FMain->Terminated());
    }
    TTrayIcon *Tray() const { return FMain->findChild<TTrayIcon *>(); }
    // Once the window manager has maximised it: a minimise before that would be undone.
    void ShowMaximizedAndWait()
    {
        ShowMaximized(FMain.get());
        ASSERT_TRUE(PumpUntil([&] { return CoversWorkArea(FMain.get()); }, 10000));
    }
    // Into the tray where there is one, else into the task bar.
    void MinimiseAndWait(bool IntoTray)
    {
        // A member minimises a window the window manager shows.
        ASSERT_TRUE(PumpUntil([&] { return FMain->windowHandle()->isExposed(); }, 10000))
            << "visible " << FMain->isVisible() << " state " << int(FMain->windowState());
        MinimiseThroughTheWindowManager(FMain.get());
        if (IntoTray) {
            ASSERT_TRUE(PumpUntil([&] { return !FMain->isVisible(); }, 10000)) << "not in the tray";
            return;
        }
        ASSERT_TRUE(PumpUntil([&] { return InTaskBar(FMain.get()); }, 10000));
    }
    void DoubleClickTray() const
    {
        Q_EMIT FMain->findChild<QSystemTrayIcon *>(u"TrayIcon"_s)
            ->activated(QSystemTrayIcon::DoubleClick);
    }
};

struct TWindowCase {
    const char *Name;
    bool WindowManager;
    bool AnswerDialog; // else the main window
};

class Windows : public Desktop, public testing::WithParamInterface<TWindowCase> {};

// Shown maximised, un-maximised to its own size, minimised without a tray and brought back.
TEST_P(Windows, AreAlwaysReachable)
{
    const TWindowCase &c = GetParam();
    std::unique_ptr<TDesktopProgram> manager;
    if (c.WindowManager)
        manager = StartWindowManager();
    LogIn();
    QWidget *window = FMain.get();
    QSize design = window->size();
    if (c.AnswerDialog) {
        ShowMaximized(FMain.get());
        ShowAnswerQuestionForm(u"怎样读取配置文件？"_s, u"q1.html"_s, 1);
        window = FindAnswerQuestionForm(u"q1.html"_s);
        ASSERT_NE(window, nullptr);
        design = QSize(562, 386);
    } else {
        ShowMaximized(window);
    }
    const QPointer<QWidget> guard(window);
    EXPECT_TRUE(PumpUntil([&] { return CoversWorkArea(window); }, 10000))
        << "frame " << window->frameGeometry().width() << "x" << window->frameGeometry().height();

    // Only a window manager un-maximises: it gives back the size the window had when shown.
    if (c.WindowManager) {
        window->showNormal();
        EXPECT_TRUE(PumpUntil([&] { return CentredAt(window, design); }, 10000))
            << "un-maximised to " << window->width() << "x" << window->height() << " at "
            << window->x() << "," << window->y();
    }

    if (c.WindowManager)
        MinimiseThroughTheWindowManager(window);
    else
        window->showMinimized(); // no one else could
    EXPECT_TRUE(PumpUntil([&] { return InTaskBar(window); }, 10000))
        << "no tray: the window must stay in the task bar";

    if (c.AnswerDialog)
        BringFormToFront(window);
    else
        Find<QAction>(FMain.get(), u"mnOpenMainForm"_s)->trigger();
    EXPECT_TRUE(PumpUntil([&] { return Restored(window); }, 10000));
    if (guard && c.AnswerDialog)
        window->close();
}

INSTANTIATE_TEST_SUITE_P(Desktop, Windows,
                         testing::Values(TWindowCase{"MainWindowOnABareDisplay", false, false},
                                         TWindowCase{"MainWindowUnderOpenbox", true, false},
                                         TWindowCase{"AnswerDialogOnABareDisplay", false, true},
                                         TWindowCase{"AnswerDialogUnderOpenbox", true, true}),
                         [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

TEST_F(Desktop, MinimisingGoesToATrayAndATrayThatGoesGivesTheWindowBack)
{
    const auto manager = StartWindowManager();
    auto tray = StartTrayHost();
    LogIn();
    ShowMaximizedAndWait();
    ASSERT_TRUE(PumpUntil([&] { return Tray()->Available(); }));

    MinimiseAndWait(true);
    DoubleClickTray();
    EXPECT_TRUE(PumpUntil([&] { return Restored(FMain.get()); }, 10000));

    MinimiseAndWait(true);
    tray->Stop();
    EXPECT_TRUE(PumpUntil([&] { return !Tray()->Available(); }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return InTaskBar(FMain.get()); }, 10000))
        << "the tray went: the window must come back to the task bar";

    tray = StartTrayHost();
    EXPECT_TRUE(PumpUntil([&] { return Tray()->Available(); }));
    Find<QAction>(FMain.get(), u"mnOpenMainForm"_s)->trigger();
    ASSERT_TRUE(PumpUntil([&] { return Restored(FMain.get()); }, 10000));
    MinimiseAndWait(true); // into the tray that came back
    DoubleClickTray();
    EXPECT_TRUE(PumpUntil([&] { return Restored(FMain.get()); }, 10000));
}

// The running copy here, as the program entry sets it up; the second copy is the real program.
TEST_F(Desktop, ASecondStartBringsTheRunningWindowBack)
{
    const QString name = u"Global\\QivAskSystem"_s;
    const SingleInstance mutex(name);
    ASSERT_EQ(mutex.State(), SingleInstance::TState::Created);
    const InstanceActivation secondStarts(name);
    ASSERT_TRUE(secondStarts.Listening());
    const auto manager = StartWindowManager();
    LogIn();
    QObject::connect(&secondStarts, &InstanceActivation::Requested, FMain.get(),
                     [] { frmMain->BringToFront(); });
    ShowMaximizedAndWait();

    std::unique_ptr<TDesktopProgram> tray;
    for (const bool withTray : {false, true}) {
        if (withTray) {
            tray = StartTrayHost();
            ASSERT_TRUE(PumpUntil([&] { return Tray()->Available(); }));
        }
        MinimiseAndWait(withTray);

        QTemporaryDir output;
        TChildProcess second;
        ASSERT_TRUE(second.Start(qEnvironmentVariable("TALVIK_BIN_DIR") + u"/OrvanaSystem"_s, {},
                                 output.filePath(u"out"_s), output.filePath(u"err"_s)));
        EXPECT_TRUE(PumpUntil([&] { return Restored(FMain.get()); }, 20000))
            << (withTray ? "from the tray" : "from the task bar");
        // The second copy still shows "系统已经在运行中！"; asked to end, it ends cleanly.
        EXPECT_TRUE(second.Running());
        second.Terminate();
        ASSERT_TRUE(second.WaitForFinished(10000));
        EXPECT_EQ(second.ExitCode(), 0);
    }
}

// Asked to end (SIGTERM) at moments spread over its start, with a remembered automatic login and a
// question database to download: before the program handles the signal the system ends it,
// afterwards it ends as "退出系统" does, never hanging and never by another signal.
TEST_F(Desktop, ASignalAtAnyMomentOfTheStartEndsTheProgramCleanly)
{
    const QTemporaryDir copy; // the program's own directory, as installed
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TALVIK_BIN_DIR") + u"/OrvanaSystem"_s,
                            copy.filePath(u"OrvanaSystem"_s)));
    ASSERT_TRUE(
        QFile::copy(FDir->File(u"QuestionData.udl"_s), copy.filePath(u"QuestionData.udl"_s)));
    QFile(copy.filePath(u"OrvanaSystem"_s)).setPermissions(QFile::ExeOwner | QFile::ReadOwner);
    const QString config = FDir->File(u"Config.dat"_s);
    WriteConfig(Server->MessagePort(),
                u"[Login]\r\nSavePwd=1\r\nAutoLogin=1\r\nUserName=demo\r\nPassWordMd5="_s
                    + Md5Text(u"demo123"_s, 16) + u"\r\n"_s);
    for (int delayMs = 0; delayMs <= 1500; delayMs += 150) {
        QFile::remove(copy.filePath(u"Config.dat"_s));
        ASSERT_TRUE(QFile::copy(config, copy.filePath(u"Config.dat"_s)));
        QDir(copy.filePath(u"Data"_s)).removeRecursively();
        TChildProcess program;
        ASSERT_TRUE(program.Start(copy.filePath(u"OrvanaSystem"_s), {}, copy.filePath(u"out.log"_s),
                                  copy.filePath(u"err.log"_s)));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        program.Terminate();
        ASSERT_TRUE(program.WaitForFinished(20000))
            << "hung after a signal at " << delayMs << " ms";
        EXPECT_TRUE(program.ExitCode() == 0 || program.Signal() == SIGTERM)
            << "at " << delayMs << " ms: exit " << program.ExitCode() << ", signal "
            << program.Signal();
    }
}

struct TBoxCase {
    const char *Name;
    TMsgButtons Buttons;
    QStringList Texts;
};

class StockButtons : public testing::TestWithParam<TBoxCase> {};

// Qt's own texts in Chinese whatever the system's locale; with TALVIK_SCREENSHOT_DIR set, each box
// is saved there as a picture.
TEST_P(StockButtons, SpeakChinese)
{
    const TBoxCase &c = GetParam();
    QStringList texts;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &look, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        look.stop();
        for (QAbstractButton *button : box->buttons())
            texts.append(button->text());
        const QString shots = qEnvironmentVariable("TALVIK_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            box->grab().save(shots + u"/box-"_s + QString::fromUtf8(c.Name) + u".png"_s);
        box->buttons().constFirst()->click();
    });
    look.start(50);
    MessageBox::Show(u"系统已经在运行中！"_s, u"Talvik问答系统"_s, TMsgIcon::Information,
                     c.Buttons);
    texts.sort();
    QStringList expected = c.Texts;
    expected.sort();
    EXPECT_EQ(texts, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, StockButtons,
    testing::Values(TBoxCase{"OK", TMsgButtons::OK, {u"确定"_s}},
                    TBoxCase{"OKCancel", TMsgButtons::OKCancel, {u"确定"_s, u"取消"_s}},
                    TBoxCase{"YesNo", TMsgButtons::YesNo, {u"是(&Y)"_s, u"否(&N)"_s}}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

} // namespace
