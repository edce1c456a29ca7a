// The tray icon's click rule, on the project's clock.
#include "UiTestSupport.h"

#include "platform/core/Clock.h"
#include "ui/uTrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One row of the table. Name becomes the instance's test name through the lambda at the end of the
// suite.
struct TClickCase {
    const char *Name;
    bool Enabled; // "打开主窗口", disabled until the login
    // Each click's reason and moment, in percent of the double-click interval after the first.
    std::vector<std::pair<QSystemTrayIcon::ActivationReason, int>> Clicks;
    // How many times the table expects "打开主窗口" to fire after all the clicks.
    int Opened;
};

// Parameterized over TClickCase, so each table row below runs as its own test.
class TrayClicks : public testing::TestWithParam<TClickCase> {};

TEST_P(TrayClicks, OpenTheMainWindowOnADoubleClickOnly)
{
    const TClickCase &c = GetParam();
    QWidget owner;
    // The tray icon is parented to owner, so it is destroyed with owner at the end of the test.
    auto *tray = new TTrayIcon(&owner);
    tray->mnOpenMainForm->setEnabled(c.Enabled);
    int opened = 0;
    // Counts the action's triggered signal, which is what the test observes as the main window
    // opening.
    QObject::connect(tray->mnOpenMainForm, &QAction::triggered, tray, [&] { ++opened; });
    // The fixed start makes each click time a plain offset from a known moment.
    const QDateTime start(QDate(2024, 5, 1), QTime(9, 0));
    QDateTime now = start;
    // While this scope lives, the project clock reads now. The lambda captures now by reference,
    // so each assignment in the loop moves the clock without a real wait.
    const Clock::ScopedSource clock([&now] { return now; });
    // findChild searches all descendants of owner by object name. A missing icon stops the test at
    // the assertion below.
    auto *icon = owner.findChild<QSystemTrayIcon *>(u"TrayIcon"_s);
    ASSERT_NE(icon, nullptr);
    for (const auto &[reason, at] : c.Clicks) {
        // With a 400 ms double-click interval, at = 101 gives 400 * 101 / 100 = 404 ms after
        // start. The qint64 cast makes the product 64-bit before the division.
        now = start.addMSecs(qint64(QApplication::doubleClickInterval()) * at / 100);
        // Emits the icon's own activated signal directly, as if the system had reported the click.
        Q_EMIT icon->activated(reason);
    }
    // With the fixed clock, the only input to the rule is the emitted reasons and their times.
    EXPECT_EQ(opened, c.Opened);
}

// The rows expect a pair of clicks exactly one interval apart to count, and one at 101 percent not
// to. A clock that goes back between clicks, or a Context between them, opens nothing. A third
// quick click does not make a second open, and a disabled action does not fire even on a
// DoubleClick.
INSTANTIATE_TEST_SUITE_P(
    Rule, TrayClicks,
    testing::Values(TClickCase{"ADoubleClick", true, {{QSystemTrayIcon::DoubleClick, 0}}, 1},
                    TClickCase{"TwoClicksWithinTheInterval",
                               true,
                               {{QSystemTrayIcon::Trigger, 0}, {QSystemTrayIcon::Trigger, 100}},
                               1},
                    TClickCase{"TwoClicksFartherApart",
                               true,
                               {{QSystemTrayIcon::Trigger, 0}, {QSystemTrayIcon::Trigger, 101}},
                               0},
                    TClickCase{"AClockSetBackBetweenTwoClicks",
                               true,
                               {{QSystemTrayIcon::Trigger, 100}, {QSystemTrayIcon::Trigger, 90}},
                               0},
                    TClickCase{"ThreeQuickClicksAreOneDoubleClick",
                               true,
                               {{QSystemTrayIcon::Trigger, 0},
                                {QSystemTrayIcon::Trigger, 5},
                                {QSystemTrayIcon::Trigger, 10}},
                               1},
                    TClickCase{"TheContextMenuIsNoClick",
                               true,
                               {{QSystemTrayIcon::Trigger, 0}, {QSystemTrayIcon::Context, 10}},
                               0},
                    TClickCase{
                        "BeforeTheLoginNothing", false, {{QSystemTrayIcon::DoubleClick, 0}}, 0}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

} // namespace
