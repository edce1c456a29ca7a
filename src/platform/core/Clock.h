#pragma once

#include <QDateTime>

#include <functional>

// The local date and time as the system reads it. Tests replace it to move time without waiting.
namespace Clock {
using TSource = std::function<QDateTime()>;

QDateTime Now();
void SetSource(TSource source);         // empty restores the real clock
TSource ExchangeSource(TSource source); // returns the source it replaced

// Installs a source for as long as it lives, then puts back the one it found, so a fake clock
// never outlives the test whose variable it reads.
class ScopedSource {
public:
    explicit ScopedSource(TSource source) : FPrevious(ExchangeSource(std::move(source))) {}
    ~ScopedSource() { ExchangeSource(std::move(FPrevious)); }
    ScopedSource(const ScopedSource &) = delete;
    ScopedSource &operator=(const ScopedSource &) = delete;

private:
    TSource FPrevious;
};
} // namespace Clock
