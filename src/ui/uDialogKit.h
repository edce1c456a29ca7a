#pragma once

#include <QString>
#include <Qt>

class QPlainTextEdit;
class QWidget;

// What the member's dialogs share.

// Window flags of the small modal dialogs: a fixed border with only the close box.
inline constexpr Qt::WindowFlags FixedDialogFlags =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// A request made while the connection is closed would be dropped without a verdict and leave the
// dialog waiting for ever: this tells the member instead ("提示", over Owner) and returns false.
bool CheckServerConnection(QWidget *Owner);

// A multi-line box's text with its line breaks as carriage return plus line feed, the form the
// site's escaping expects.
QString MemoText(const QPlainTextEdit *Memo);

// Shows Window maximised, also where no window manager maximises windows (it then covers the
// screen's work area). Un-maximised, it takes back the size it had before, centred on its screen.
void ShowMaximized(QWidget *Window);

// Ends every modal loop that runs (message boxes, dialogs): each returns as the stack unwinds.
void CloseModalWindows();

// The first entry equals the second but for the letter case of A-Z and a-z.
bool SameTextAsciiCase(const QString &First, const QString &Second);

// Shows "*" for every character typed.
void SetStarEcho(QWidget *Edit);
