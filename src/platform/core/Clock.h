#pragma once

#include "platform/core/ScopedExchange.h"

#include <QDateTime>

#include <functional>

// The local date and time as the system reads it. Tests replace it to move time without waiting.
namespace Clock {
using TSource = std::function<QDateTime()>;

QDateTime Now();
void SetSource(TSource source);         // empty restores the real clock
TSource ExchangeSource(TSource source); // returns the source it replaced

// Installs a source for as long as it lives, then puts back the one it found.
using ScopedSource = TScopedExchange<TSource, &ExchangeSource>;

// Milliseconds on a clock that only goes forward: setting the date or the time zone moves it
// not, nor does the time the machine sleeps. For measuring how long something took.
using TSteadySource = std::function<qint64()>;
qint64 SteadyMs();
TSteadySource ExchangeSteadySource(TSteadySource source);
using ScopedSteadySource = TScopedExchange<TSteadySource, &ExchangeSteadySource>;
} // namespace Clock
