/*
 * Test helpers for the window tests. TUiDriver keeps an ordered list of wait-then-act steps and
 * polls the first pending one every 10 ms from an event-loop timer, so steps run even while a
 * dialog's modal loop blocks the caller. StartSession queues the login answer through AnswerLogin
 * before constructing TfrmMain, so the step is already waiting when the dialog appears. The
 * remaining helpers record shown widget names, build Config.dat text, click side-bar items and
 * read a web panel's text by script.
 */
#include "UiTestSupport.h"

#include "support/Wait.h"
#include "ui/uDialogKit.h"
#include "ui/ufrmLogin.h"
#include "ui/ufrmMain.h"
#include "web/uQivPanelWebBrowser.h"
#include "web/uWebBrowserEmbed.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TUiDriver::TUiDriver() : FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(10);
    // The timer is the connection's context object, so polling stops when the driver's timer is
    // destroyed with the driver.
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Poll(); });
    FTimer->start();
}

TUiDriver::~TUiDriver() = default;

void TUiDriver::When(std::function<bool()> Ready, std::function<void()> Act)
{
    FSteps.push_back({std::move(Ready), std::move(Act)});
}

void TUiDriver::Poll()
{
    // Done() is tested first so FSteps[FNext] is never read past the end. Ready is asked again on
    // each tick until it holds, and steps never run out of order.
    if (Done() || !FSteps[FNext].Ready())
        return;
    // The step may run a modal loop of its own, in which this timer fires again: it must find
    // the next step, not this one.
    const std::function<void()> act = FSteps[FNext++].Act;
    // A failure here includes a TMissingControl thrown by Find.
    try {
        act();
    } catch (const std::exception &failure) {
        ADD_FAILURE() << failure.what();
        // Jumping FNext to the end drops every later step, and closing the modal windows lets the
        // blocked caller return and the test finish.
        FNext = FSteps.size();
        CloseModalWindows();
    }
}

TShownRecorder::TShownRecorder()
{
    QCoreApplication::instance()->installEventFilter(this);
}

TShownRecorder::~TShownRecorder()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TShownRecorder::eventFilter(QObject *Watched, QEvent *event)
{
    // Only widgets with an object name are recorded, and recording happens at the Show event, not
    // by looking later.
    if (event->type() == QEvent::Show && !Watched->objectName().isEmpty())
        FNames.append(Watched->objectName());
    return false;
}

QByteArray CommunityConfig(quint16 MessagePort, quint16 HttpPort, const QString &Extra)
{
    const QString site = u"http://127.0.0.1:%1/"_s.arg(HttpPort);
    return (u"[Server]\r\nhost=127.0.0.1\r\nPort=%1\r\n[Web]\r\nAskWebURL=%2ask/\r\n"
            "MainWebURL=%2\r\nBBSWebURL=%2bbs/\r\n"
            "SendIdeaURL=mailto:feedback@talvik.invalid\r\n"_s.arg(MessagePort)
                .arg(site)
            + Extra)
        .toUtf8();
}

void AnswerLogin(TUiDriver &Driver, const QString &User, const QString &Password, bool SavePwd)
{
    Driver.When([] { return frmLogin && frmLogin->isVisible(); },
                [=] {
                    auto *user = Find<QLineEdit>(frmLogin, u"edtUser"_s);
                    auto *password = Find<QLineEdit>(frmLogin, u"edtPwd"_s);
                    QTest::keyClicks(user, User);
                    QTest::keyClick(user, Qt::Key_Return);
                    QTest::keyClicks(password, Password);
                    // The checkbox is set before the final Return, so the choice is in place when
                    // the dialog acts on the login.
                    Find<QCheckBox>(frmLogin, u"CbSavePwd"_s)->setChecked(SavePwd);
                    QTest::keyClick(password, Qt::Key_Return);
                });
}

std::unique_ptr<TfrmMain> StartSession(TUiDriver &Driver, const QString &User,
                                       const QString &Password, bool SavePwd)
{
    AnswerLogin(Driver, User, Password, SavePwd);
    // The step queued above must exist before this constructor runs the login dialog.
    return std::make_unique<TfrmMain>();
}

void ClickSideBar(const QWidget *Main, const QString &Group, const QString &Item)
{
    auto *list = Find<QListWidget>(Main, Group + u"Items"_s);
    const QList<QListWidgetItem *> found = list->findItems(Item, Qt::MatchExactly);
    // Zero matches and several matches both throw, so an ambiguous caption fails as loudly as a
    // missing one.
    if (found.size() != 1)
        throw TMissingControl("no single item " + Item.toStdString() + " in "
                              + Group.toStdString());
    // The click lands on the centre of the item's rectangle, in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
}

QString PageText(TQivPanelWebBrowser *Panel)
{
    QString text;
    bool done = false;
    // RunScript answers through the callback later, so text and done are set from the event loop
    // that PumpUntil runs below.
    Panel->WebBrowser()->Document().RunScript(u"document.body ? document.body.innerText : ''"_s,
                                              [&](const QVariant &result) {
                                                  text = result.toString();
                                                  done = true;
                                              });
    PumpUntil([&] { return done; });
    // Non-breaking spaces (U+00A0) from &nbsp; become plain spaces so tests can compare against
    // ordinary text.
    return text.replace(QChar(0xA0), u' ');
}
