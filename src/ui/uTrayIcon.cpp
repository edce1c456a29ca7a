/*
 * Builds the program's tray icon and its menu, turns clicks on the icon into a trigger of the
 * "打开主窗口" item, and checks once a second whether a tray exists. The constructor creates every menu
 * item through AddItem in display order and attaches the menu to the icon. Activated pairs a
 * double-click, or two single clicks close together, into one trigger of mnOpenMainForm.
 * CheckAvailable compares the current tray state with FAvailable and emits AvailableChanged only
 * when it differs.
 */
#include "ui/uTrayIcon.h"

#include "platform/core/Clock.h"
#include "ui/uToolIcons.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
constexpr int AvailabilityCheckMs = 1000; // Qt tells nothing when a tray comes or goes
}

TTrayIcon::TTrayIcon(QWidget *Owner)
    : QObject(Owner), PpMenuTray(new QMenu(Owner)),
      TrayIcon(new QSystemTrayIcon(ProgramIcon(), this)),
      FAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    setObjectName(u"Tray"_s);
    PpMenuTray->setObjectName(u"PpMenuTray"_s);
    mnOpenQiv = AddItem(u"mnOpenQiv"_s, u"进入Talvik"_s, true);
    QFont bold = mnOpenQiv->font();
    bold.setBold(true);
    mnOpenQiv->setFont(bold);
    PpMenuTray->setDefaultAction(mnOpenQiv);
    PpMenuTray->addSeparator();
    mnPostQuestion = AddItem(u"mnPostQuestion"_s, u"提交问题"_s, false);
    mnPostFile = AddItem(u"mnPostFile"_s, u"提交资源"_s, false);
    mnPostURL = AddItem(u"mnPostURL"_s, u"提交网址"_s, false);
    PpMenuTray->addSeparator();
    mnOpenMainForm = AddItem(u"mnOpenMainForm"_s, u"打开主窗口"_s, false);
    // Only this item, mnOpenQiv and mnExitApp start enabled; the posting items and the main window
    // item stay disabled until the main window's successful login enables them.
    mnRegUser = AddItem(u"mnRegUser"_s, u"注册账号"_s, true);
    PpMenuTray->addSeparator();
    mnExitApp = AddItem(u"mnExitApp"_s, u"退出系统"_s, true);

    TrayIcon->setObjectName(u"TrayIcon"_s);
    TrayIcon->setToolTip(u"Talvik问答知识库系统"_s);
    TrayIcon->setContextMenu(PpMenuTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TTrayIcon::Activated);
    TrayIcon->show();

    auto *check = new QTimer(this);
    connect(check, &QTimer::timeout, this, &TTrayIcon::CheckAvailable);
    check->start(AvailabilityCheckMs);
}

QAction *TTrayIcon::AddItem(const QString &Name, const QString &Caption, bool Enabled)
{
    QAction *action = PpMenuTray->addAction(Caption);
    action->setObjectName(Name);
    action->setEnabled(Enabled);
    return action;
}

void TTrayIcon::Activated(QSystemTrayIcon::ActivationReason Reason)
{
    if (Reason == QSystemTrayIcon::DoubleClick) {
        // Clearing the pending click keeps a following single click from pairing with the first
        // click of this double-click and triggering a second time.
        FLastClick = {};
        mnOpenMainForm->trigger();
        return;
    }
    if (Reason != QSystemTrayIcon::Trigger)
        return;
    const QDateTime now = Clock::Now();
    // With no pending click the gap is -1, so the range test below fails and this click becomes
    // the pending one. Example: with a 400 ms interval, clicks at 0 and 300 ms give a gap of 300
    // and trigger; a third click at 500 ms finds no pending click and is stored.
    const qint64 gap = FLastClick.isValid() ? FLastClick.msecsTo(now) : -1;
    if (gap >= 0 && gap <= QApplication::doubleClickInterval()) {
        FLastClick = {};
        mnOpenMainForm->trigger();
    } else {
        FLastClick = now;
    }
}

void TTrayIcon::CheckAvailable()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    // Nothing is emitted while the state is unchanged, so listeners only see transitions.
    if (available == FAvailable)
        return;
    FAvailable = available;
    Q_EMIT AvailableChanged(available);
}
