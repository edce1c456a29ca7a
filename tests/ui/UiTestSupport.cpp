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
