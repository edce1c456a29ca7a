#pragma once

#include "support/HookRecorders.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

class QTimer;
class QWidget;
class TQivPanelWebBrowser;
class TfrmMain;

// A control a test looked for and did not find.
class TMissingControl : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The control named Name inside Window. One that is not there fails the test with its name: the
// exception ends the test body, or the driver's step, which reports it.
template <typename T>
T *Find(const QObject *Window, const QString &Name)
{
    T *found = Window ? Window->findChild<T *>(Name) : nullptr;
    if (!found)
        throw TMissingControl("no " + std::string(T::staticMetaObject.className()) + " named "
                              + Name.toStdString() + " in "
                              + (Window ? Window->objectName().toStdString() : "no window"));
    return found;
}

// Drives windows that run modal loops: each step waits until its condition holds, then acts. The
// steps run from a timer of the event loop, so they also run inside a dialog's modal loop (the
// login dialog runs inside the main window's construction). A step that fails fails the test,
// drops the steps after it and ends the modal loops, so the test goes on to its end.
class TUiDriver {
public:
    TUiDriver();
    ~TUiDriver();
    void When(std::function<bool()> Ready, std::function<void()> Act);
    bool Done() const { return FNext >= FSteps.size(); }

private:
    void Poll();
    struct TStep {
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    std::vector<TStep> FSteps;
    size_t FNext = 0;
    std::unique_ptr<QTimer> FTimer;
};

// The object names of the widgets shown while the recorder lives, in showing order; a widget
// shown and hidden again between two looks is still seen.
class TShownRecorder : public QObject {
public:
    TShownRecorder();
    ~TShownRecorder() override;
    const QStringList &Names() const { return FNames; }

protected:
    bool eventFilter(QObject *Watched, QEvent *event) override;

private:
    QStringList FNames;
};

// Readable QString values in assertion messages.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

// What a program directory's Config.dat says to reach the community server on loopback: its
// message port and its web site; Extra (a [Login] section, say) follows.
QByteArray CommunityConfig(quint16 MessagePort, quint16 HttpPort, const QString &Extra = {});

// The login dialog answered as a member would, once it shows: the name typed and Return, the
// password typed, "记住密码" set as asked, and Return.
void AnswerLogin(TUiDriver &Driver, const QString &User, const QString &Password,
                 bool SavePwd = false);

// The main window of the program directory in use, built after the login was answered as above;
// Terminated() when the login did not get through.
std::unique_ptr<TfrmMain> StartSession(TUiDriver &Driver, const QString &User,
                                       const QString &Password, bool SavePwd = false);

// A click on an item of the side bar: Group is the group's name ("GroupQuestion"), Item the
// caption.
void ClickSideBar(const QWidget *Main, const QString &Group, const QString &Item);

// The text a web panel's page shows, blanks written as &nbsp; read as blanks.
QString PageText(TQivPanelWebBrowser *Panel);
