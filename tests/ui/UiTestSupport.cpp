#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

TUiDriver::TUiDriver() : FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(10);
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
    if (Done() || !FSteps[FNext].Ready())
        return;
    // The step may run a modal loop of its own, in which this timer fires again: it must find
    // the next step, not this one.
    const std::function<void()> act = FSteps[FNext++].Act;
    act();
}

TBoxRecorder::TBoxRecorder()
{
    MessageBox::SetHandler([this](const TMessageBoxCall &call) {
        FCalls.push_back(call);
        return call.Buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::OK;
    });
}

TBoxRecorder::~TBoxRecorder()
{
    MessageBox::SetHandler({});
}

bool TBoxRecorder::Has(const QString &Text) const
{
    for (const TMessageBoxCall &call : FCalls)
        if (call.Text == Text)
            return true;
    return false;
}

TShellRecorder::TShellRecorder()
{
    Shell::SetHandler([this](const QString &address) { FOpened.push_back(address); });
}

TShellRecorder::~TShellRecorder()
{
    Shell::SetHandler({});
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
    if (event->type() == QEvent::Show && !Watched->objectName().isEmpty())
        FNames.append(Watched->objectName());
    return false;
}
