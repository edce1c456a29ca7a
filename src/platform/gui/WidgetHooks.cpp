/*
 * Connects the platform's MessageBox and Shell calls to Qt Widgets: messages become modal
 * QMessageBoxes, and addresses open through QDesktopServices. Call InstallWidgetHooks before the
 * first message is shown or address opened.
 */
#include "platform/gui/WidgetHooks.h"

#include "platform/core/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

namespace {

// None, and any value outside the listed cases, shows no icon.
QMessageBox::Icon ToQt(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

TMsgResult ShowBox(const TMessageBoxCall &call)
{
    QWidget *owner = qobject_cast<QWidget *>(call.Owner);
    // Without a widget owner the box is parented to the active window, or to none when no window
    // is active.
    if (!owner)
        owner = QApplication::activeWindow();
    // Any button set other than YesNo and OKCancel shows a single OK.
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (call.Buttons == TMsgButtons::YesNo)
        buttons = QMessageBox::Yes | QMessageBox::No;
    else if (call.Buttons == TMsgButtons::OKCancel)
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(ToQt(call.Icon), call.Caption, call.Text, buttons, owner);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TMsgResult::Yes;
    case QMessageBox::No:
        return TMsgResult::No;
    case QMessageBox::Cancel:
        return TMsgResult::Cancel;
    // Ok, and any other result of exec, reports OK.
    default:
        return TMsgResult::OK;
    }
}

} // namespace

void InstallWidgetHooks()
{
    MessageBox::SetHandler(ShowBox);
    Shell::SetHandler([](const QString &address) { QDesktopServices::openUrl(QUrl(address)); });
}
