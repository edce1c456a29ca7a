#pragma once

#include <utility>

// Puts a replaceable hook (a handler, a source) in place for as long as it lives, then puts back
// the one it found, so a test's stand-in never outlives the locals it reads or writes. `Exchange`
// installs its argument and returns what it replaced.
template <typename T, T (*Exchange)(T)>
class TScopedExchange {
public:
    explicit TScopedExchange(T value) : FPrevious(Exchange(std::move(value))) {}
    ~TScopedExchange() { Exchange(std::move(FPrevious)); }
    TScopedExchange(const TScopedExchange &) = delete;
    TScopedExchange &operator=(const TScopedExchange &) = delete;

private:
    T FPrevious;
};
