/*
 * Now and SteadyMs answer from a function held in a function-local static, or from the real clocks
 * when none is set. The Exchange functions install a source and return the one they replaced, so a
 * scoped guard can restore it.
 */
#include "platform/core/Clock.h"

#include <QElapsedTimer>

#include <utility>

namespace {
Clock::TSource &Source()
{
    static Clock::TSource source;
    return source;
}

Clock::TSteadySource &SteadySource()
{
    static Clock::TSteadySource source;
    return source;
}
} // namespace

QDateTime Clock::Now()
{
    return Source() ? Source()() : QDateTime::currentDateTime();
}

void Clock::SetSource(TSource source)
{
    Source() = std::move(source);
}

Clock::TSource Clock::ExchangeSource(TSource source)
{
    return std::exchange(Source(), std::move(source));
}

qint64 Clock::SteadyMs()
{
    if (SteadySource())
        return SteadySource()();
    // The real steady clock counts from the first call that reaches here, so its values start near
    // zero.
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}

Clock::TSteadySource Clock::ExchangeSteadySource(TSteadySource source)
{
    return std::exchange(SteadySource(), std::move(source));
}
