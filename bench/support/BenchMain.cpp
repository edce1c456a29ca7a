#include "support/BenchMain.h"

#ifdef TALVIK_BENCH_WEB
#include "platform/gui/WebView.h"

#include <QApplication>
using TApplication = QApplication;
#else
#include <QCoreApplication>
using TApplication = QCoreApplication;
#endif

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {
struct THooks {
    std::vector<std::function<void()>> Before, After;
};

THooks &Hooks()
{
    static THooks hooks; // filled by the benchmarks' static objects, before main() runs
    return hooks;
}
} // namespace

TBenchHooks::TBenchHooks(std::function<void()> before, std::function<void()> after)
{
    if (before)
        Hooks().Before.push_back(std::move(before));
    if (after)
        Hooks().After.insert(Hooks().After.begin(), std::move(after));
}

// Posted messages, the program directory and the code pages all want an application object; the
// web benchmarks want widgets and the engine prepared before it.
int main(int argc, char **argv)
{
#ifdef TALVIK_BENCH_WEB
    PrepareWebEngine();
#endif
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const auto &before : Hooks().Before)
        before();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto &after : Hooks().After)
        after();
    return 0;
}
