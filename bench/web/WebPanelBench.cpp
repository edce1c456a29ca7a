/*
 * Benchmarks a web-browser panel against a page served on loopback. It measures navigation time up
 * to the end of loading, on a new panel and on a reused one, and the memory taken by five panels
 * together with their helper processes. SmallPage registers one HTML page with a shared static
 * server, NewPanel makes a shown panel of a given size, and WaitShown pumps the Qt event loop
 * until no panel reports IsLoading. The new-panel benchmarks use manual time, so building the
 * panel is reported as a separate counter. Memory figures come from /proc: smaps_rollup of this
 * process and of every descendant, found through the parent pid in each stat file.
 */
#include "platform/gui/WebView.h"
#include "support/LoopbackHttp.h"
#include "web/uQivPanelWebBrowser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

TLoopbackHttp &Server()
{
    // A function-local static, so the server starts on first use and every benchmark registers its
    // pages on this one instance.
    static TLoopbackHttp server;
    return server;
}

QString SmallPage()
{
    // The body holds multibyte text with a utf-8 meta charset, so the panel has to decode a
    // non-ASCII page.
    Server().Page("/small", R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
        <h3>最新推荐问题</h3><ul><li>TStringList 的 Sorted 属性</li><li>IdHTTP 超时</li></ul>
        </body></html>)");
    return Server().Url("/small");
}

// Processes events until every panel is Shown; false after 30 s.
bool WaitShown(const std::vector<std::unique_ptr<TQivPanelWebBrowser>> &panels)
{
    // The deadline is checked only between event-loop passes, so a wait can run past 30 s by about
    // one 50 ms pass.
    const QDeadlineTimer deadline(30000);
    // A panel counts as done once IsLoading is false; an empty vector counts as done at once.
    const auto allShown = [&] {
        for (const auto &panel : panels)
            if (panel->IsLoading())
                return false;
        return true;
    };
    while (!allShown()) {
        if (deadline.hasExpired())
            return false;
        // WaitForMoreEvents blocks until something arrives instead of spinning, and the 50 ms
        // limit ends each pass so the deadline is checked again.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

std::unique_ptr<TQivPanelWebBrowser> NewPanel(int width, int height)
{
    auto panel = std::make_unique<TQivPanelWebBrowser>();
    panel->resize(width, height);
    panel->show();
    return panel;
}

// Navigate to Shown on a new panel, timed by hand so that creating the panel stays out of it.
void NavigateNewPanel(benchmark::State &state)
{
    const QString url = SmallPage();
    for (auto _ : state) {
        // This timer covers construction, resize and show only; create_ms is overwritten on each
        // iteration, so the last one's value is reported.
        QElapsedTimer created;
        created.start();
        // The vector is destroyed at the end of each iteration, so every iteration builds and
        // deletes its own panel.
        std::vector<std::unique_ptr<TQivPanelWebBrowser>> panels;
        panels.push_back(NewPanel(750, 560));
        state.counters["create_ms"] = double(created.nsecsElapsed()) / 1e6;
        QElapsedTimer timer;
        timer.start();
        // The timer starts just before Navigate, so the iteration time covers navigation and
        // loading alone.
        panels.front()->Navigate(url);
        if (!WaitShown(panels)) {
            state.SkipWithError("the page did not arrive within 30 s");
            return;
        }
        // SetIterationTime takes seconds: 125,000,000 ns / 1e9 gives 0.125 s, which the
        // millisecond unit shows as 125.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

// The first panel of the process pays for starting the engine and its renderer process.
void BM_FirstPanelNavigateToShown(benchmark::State &state)
{
    NavigateNewPanel(state);
}
// One iteration only, since only the first panel of the process pays the start-up cost.
BENCHMARK(BM_FirstPanelNavigateToShown)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_NextPanelNavigateToShown(benchmark::State &state)
{
    NavigateNewPanel(state);
}
BENCHMARK(BM_NextPanelNavigateToShown)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SamePanelNavigateToShown(benchmark::State &state)
{
    const QString url = SmallPage();
    std::vector<std::unique_ptr<TQivPanelWebBrowser>> panels;
    panels.push_back(NewPanel(750, 560));
    // A warm-up navigation outside the timed loop; the result of its WaitShown is ignored.
    panels.front()->Navigate(url);
    WaitShown(panels);
    int n = 0;
    for (auto _ : state) {
        // Appending ?n=1, ?n=2, … gives each iteration a URL that differs from the previous one.
        panels.front()->Navigate(url + u"?n="_s + QString::number(++n));
        if (!WaitShown(panels)) {
            state.SkipWithError("the page did not arrive within 30 s");
            return;
        }
    }
}
// Without UseManualTime the library times the whole loop body, Navigate plus the wait.
BENCHMARK(BM_SamePanelNavigateToShown)->Iterations(20)->Unit(benchmark::kMillisecond);

// Sizes in KiB, as /proc reports them; both stay zero when the file cannot be read.
struct TMemory {
    double RssKiB = 0;
    double PssKiB = 0;
};

// Resident and proportional set size of one process, from /proc.
TMemory MemoryOf(const QString &pid)
{
    TMemory memory;
    QFile rollup(u"/proc/"_s + pid + u"/smaps_rollup"_s);
    if (!rollup.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        // simplified collapses runs of spaces, so "Rss:     1234 kB" splits into "Rss:", "1234"
        // and "kB", and fields[1] is the number.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "Rss:")
            memory.RssKiB = fields[1].toDouble();
        else if (fields.size() >= 2 && fields[0] == "Pss:")
            memory.PssKiB = fields[1].toDouble();
    }
    return memory;
}

QString ParentOf(const QString &pid)
{
    QFile stat(u"/proc/"_s + pid + u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name in parentheses may contain spaces or ')', so fields are read after the last
    // ')'. For "123 (a b) S 45 …", skipping ") " leaves "S 45 …", and fields[1] is the parent, 45.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? QString::fromLatin1(fields[1]) : QString();
}

// The engine's helper processes: every descendant of this process.
QStringList Descendants(const QString &root)
{
    const QStringList all = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Breadth-first: found grows while it is scanned, so the children of newly found pids are
    // searched too; an index loop is needed because the list is appended to.
    QStringList found{root};
    for (qsizetype i = 0; i < found.size(); ++i)
        for (const QString &pid : all)
            if (pid.front().isDigit() && ParentOf(pid) == found[i])
                found << pid;
    // The root is removed so that only descendants remain.
    found.removeFirst();
    return found;
}

// The main window's four panels and the login banner, each on its page.
void BM_FivePanelsMemory(benchmark::State &state)
{
    const QString url = SmallPage();
    // One panel per size; all of them navigate before any wait, so the loads overlap.
    const QSize sizes[] = {{190, 165}, {750, 560}, {750, 400}, {750, 560}, {420, 90}};
    for (auto _ : state) {
        std::vector<std::unique_ptr<TQivPanelWebBrowser>> panels;
        for (const QSize &size : sizes)
            panels.push_back(NewPanel(size.width(), size.height()));
        for (const auto &panel : panels)
            panel->Navigate(url);
        if (!WaitShown(panels)) {
            state.SkipWithError("the pages did not arrive within 30 s");
            return;
        }
        // Memory is read after every page has loaded, while the panels are still alive in the
        // vector.
        const QString self = QString::number(QCoreApplication::applicationPid());
        const TMemory own = MemoryOf(self);
        TMemory helpers;
        const QStringList children = Descendants(self);
        for (const QString &pid : children) {
            const TMemory memory = MemoryOf(pid);
            helpers.RssKiB += memory.RssKiB;
            helpers.PssKiB += memory.PssKiB;
        }
        state.counters["self_rss_MiB"] = own.RssKiB / 1024;
        state.counters["helpers_rss_MiB"] = helpers.RssKiB / 1024;
        // The total uses PSS because it splits shared pages among the processes sharing them, so a
        // sum does not count them twice as an RSS sum would.
        state.counters["total_pss_MiB"] = (own.PssKiB + helpers.PssKiB) / 1024;
        state.counters["helper_processes"] = double(children.size());
    }
}
BENCHMARK(BM_FivePanelsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
