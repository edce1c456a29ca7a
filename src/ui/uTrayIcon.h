#pragma once

#include <QDateTime>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QWidget;

// The program's icon in the notification area (`TrayIcon`) and its menu (`PpMenuTray`), as one
// object. A double-click triggers "打开主窗口", which does nothing while it is disabled; so do two
// clicks within the double-click interval, for trays that deliver no double-click. Many Linux
// desktops have no tray, or gain or lose one while the program runs: Available follows it.
class TTrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TTrayIcon(QWidget *Owner);

    bool Available() const { return FAvailable; }

    QAction *mnOpenQiv = nullptr;
    QAction *mnPostQuestion = nullptr;
    QAction *mnPostFile = nullptr;
    QAction *mnPostURL = nullptr;
    QAction *mnOpenMainForm = nullptr;
    QAction *mnRegUser = nullptr;
    QAction *mnExitApp = nullptr;

Q_SIGNALS:
    void AvailableChanged(bool Available);

private:
    QAction *AddItem(const QString &Name, const QString &Caption, bool Enabled);
    void Activated(QSystemTrayIcon::ActivationReason Reason);
    void CheckAvailable();

    QMenu *PpMenuTray;
    QSystemTrayIcon *TrayIcon;
    QDateTime FLastClick; // of a single click that may be the first half of a double-click
    bool FAvailable;
};
