#pragma once

#include "platform/core/MessageBox.h"

#include <QString>
#include <Qt>

#include <functional>
#include <initializer_list>
#include <utility>

class QPlainTextEdit;
class QPushButton;
class QWidget;

// What the member's dialogs share.

// Where a line for the log pane goes.
using TLogSink = std::function<void(const QString &)>;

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

// Says why the input cannot go ("提示", over Owner) and puts the focus on the control to mend.
void Refuse(QWidget *Owner, const QString &Text, QWidget *Focus,
            TMsgIcon Icon = TMsgIcon::Information);

// The verdict in a box over Dialog ("提示"): Done as information, or Failed as an error. Returns
// Result.
bool ShowVerdictBox(QWidget *Dialog, bool Result, const QString &Done, const QString &Failed);

// A dialog waiting for its verdict takes no input: its controls are enabled or disabled together.
void SetControlsEnabled(std::initializer_list<QWidget *> Controls, bool Enabled);

// The two buttons that end a form, each given its name and caption: the first submits (the form
// connects it), the second closes the form. Neither presses itself on Return.
std::pair<QPushButton *, QPushButton *> AddSubmitButtons(QWidget *Form,
                                                         const std::pair<QString, QString> &Submit,
                                                         const std::pair<QString, QString> &Close);

// Runs Dialog modally with Reference (its module's pointer) on it, so that a verdict arriving
// meanwhile finds it.
template <typename TDialog>
void ExecBehind(TDialog *&Reference, TDialog &Dialog)
{
    TDialog *const before = std::exchange(Reference, &Dialog);
    Dialog.exec();
    Reference = before;
}

// A verdict goes to the dialog waiting for it; when there is none, LogLine goes to the log pane.
template <typename TDialog, typename TShow>
void SendVerdict(TDialog *Waiting, const TShow &Show, const TLogSink &Log, const QString &LogLine)
{
    if (Waiting)
        Show(*Waiting);
    else if (Log)
        Log(LogLine);
}
