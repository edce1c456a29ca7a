#pragma once

#include <functional>

// The one wait of the tests: runs the event loop (posted messages, timers, deferred deletes) until
// `done` holds or `timeoutMs` passes, and returns whether it holds. A test that must show that
// nothing happened waits with it for a sentinel, never for a fixed time.
bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 5000);
