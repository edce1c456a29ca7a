/*
 * Gathers what the member's dialogs share: a connection check, message-box shortcuts, memo text
 * with CR LF breaks, star echo and a pair of closing buttons. ShowMaximized attaches a TDesignSize
 * to the window. It records the window's size before maximising and, once the window leaves the
 * maximised state, puts that size back centred on the window's screen. CloseModalWindows closes
 * every visible modal top-level window, or hides it when it will not close, so that each modal
 * loop returns.
 */
#include "ui/uDialogKit.h"

#include "client/ClientAppUnit.h"
#include "platform/core/MessageBox.h"
#include "ui/UiStyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>

using namespace Qt::StringLiterals;

namespace {

// Watches a window shown maximised: un-maximised, a window manager gives back the size it had
// at first, which was the whole work area.
class TDesignSize : public QObject {
public:
    // Parented to the window, so it is freed with it. The size is taken now, before ShowMaximized
    // stretches the window.
    explicit TDesignSize(QWidget *Window) : QObject(Window), FWindow(Window), FSize(Window->size())
    {
        Window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        constexpr Qt::WindowStates enlarged =
            Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
        // Only a change out of maximised into a normal state counts; going to minimised or full
        // screen keeps the manager's own size.
        if (Watched == FWindow && Event->type() == QEvent::WindowStateChange
            && (static_cast<QWindowStateChangeEvent *>(Event)->oldState() & Qt::WindowMaximized)
            && !(FWindow->windowState() & enlarged))
            QTimer::singleShot(0, this, [this] { Centre(); }); // after the manager's own resize
        // Returning false lets the window handle the state change as usual.
        return false;
    }

private:
    void Centre()
    {
        // The window was maximised again before the queued call ran, so there is nothing to do.
        if (FWindow->windowState() & Qt::WindowMaximized)
            return;
        QRect frame({}, FSize);
        if (const QScreen *screen = FWindow->screen())
            frame.moveCenter(screen->availableGeometry().center());
        FWindow->setGeometry(frame);
    }

    QWidget *FWindow;
    QSize FSize;
};

} // namespace

bool CheckServerConnection(QWidget *Owner)
{
    if (ClientApp && ClientApp->Connected())
        return true;
    MessageBox::Show(u"无法连接到服务器，请检查网络！"_s, u"提示"_s, TMsgIcon::Information,
                     TMsgButtons::OK, Owner);
    return false;
}

QString MemoText(const QPlainTextEdit *Memo)
{
    QString text = Memo->toPlainText();
    return text.replace(u"\n"_s, u"\r\n"_s);
}

void ShowMaximized(QWidget *Window)
{
    // Created before the geometry changes, so it records the window's designed size.
    new TDesignSize(Window);
    if (const QScreen *screen = Window->screen())
        Window->setGeometry(screen->availableGeometry());
    Window->showMaximized();
}

void CloseModalWindows()
{
    // Guarded pointers are used because closing one window may delete it or another. The second
    // test of window after close catches a window deleted by its own close.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    // A box without an escape button refuses to close; hidden, its loop ends all the same.
    for (const QPointer<QWidget> &window : windows)
        if (window && window->isVisible() && window->isModal() && !window->close() && window)
            window->hide();
}

bool SameTextAsciiCase(const QString &First, const QString &Second)
{
    // Lengths are counted in UTF-16 units, and texts that differ only in ASCII case always have
    // equal lengths.
    if (First.size() != Second.size())
        return false;
    const auto fold = [](QChar c) {
        // Only A-Z fold, so "É" and "é" count as different.
        return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
    };
    for (qsizetype i = 0; i < First.size(); ++i)
        if (fold(First.at(i)) != fold(Second.at(i)))
            return false;
    return true;
}

void SetStarEcho(QWidget *Edit)
{
    // Only a QLineEdit has an echo mode; the style sheet sets its mask character to 42, the
    // asterisk.
    if (auto *line = qobject_cast<QLineEdit *>(Edit))
        line->setEchoMode(QLineEdit::Password);
    Edit->setStyleSheet(UiStyle::StarEcho);
}

void Refuse(QWidget *Owner, const QString &Text, QWidget *Focus, TMsgIcon Icon)
{
    MessageBox::Show(Text, u"提示"_s, Icon, TMsgButtons::OK, Owner);
    Focus->setFocus();
}

bool ShowVerdictBox(QWidget *Dialog, bool Result, const QString &Done, const QString &Failed)
{
    MessageBox::Show(Result ? Done : Failed, u"提示"_s,
                     Result ? TMsgIcon::Information : TMsgIcon::Error, TMsgButtons::OK, Dialog);
    return Result;
}

void SetControlsEnabled(std::initializer_list<QWidget *> Controls, bool Enabled)
{
    for (QWidget *control : Controls)
        control->setEnabled(Enabled);
}

std::pair<QPushButton *, QPushButton *> AddSubmitButtons(QWidget *Form,
                                                         const std::pair<QString, QString> &Submit,
                                                         const std::pair<QString, QString> &Close)
{
    const auto button = [Form](const std::pair<QString, QString> &nameAndText) {
        auto *b = new QPushButton(nameAndText.second, Form);
        b->setObjectName(nameAndText.first);
        // With autoDefault off, pressing Return in a field presses neither button.
        b->setAutoDefault(false);
        return b;
    };
    const std::pair buttons{button(Submit), button(Close)};
    // Using Form as the context ends this connection when the form is destroyed.
    QObject::connect(buttons.second, &QPushButton::clicked, Form, [Form] { Form->close(); });
    return buttons;
}
