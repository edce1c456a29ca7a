#include "platform/core/Clock.h"

#include <utility>

namespace {
Clock::TSource &Source()
{
    static Clock::TSource source;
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
