#pragma once

#include <functional>

// Work a benchmark executable does once around all its benchmarks, for the one main() they share:
// `before` runs once the application object exists, `after` once every benchmark has run (in the
// reverse order of registration). Declare one at namespace scope:
//
//   const TBenchHooks Hooks{[] { Generate(); }, [] { QFile::remove(Scratch()); }};
class TBenchHooks {
public:
    TBenchHooks(std::function<void()> before, std::function<void()> after);
};
