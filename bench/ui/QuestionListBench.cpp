// The question list tab of the real main window over the generated index of 1,000,000 questions,
// logged in to a real talvik-server on loopback: a title search listing 100,000 rows beside the
// floor (the same statement through the sqlite3 library into a bare QTableView over a minimal
// model), pages 1 and 5,000 of "全部问题", and the resident memory of 100,000 listed rows.
#include "QuestionDataGenerator.h"
#include "UiTestSupport.h"
#include "support/BenchMain.h"

#include "data/QuestionDataStatements.h"
#include "data/uPathInfo.h"
#include "platform/gui/WebView.h"
#include "server/ServerHarness.h"
#include "support/TestSupport.h"
#include "ui/UiFonts.h"
#include "ui/ufrmLogin.h"
#include "ui/ufrmMain.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
namespace Sql = QuestionDataStatements;
namespace Gen = QuestionDataGenerator;

namespace {

// The generated index sits in questiondata beside the executable; the before hook creates that
// directory and generates the file, and both the floor and the link file open this same path.
QString DataFile()
{
    return QCoreApplication::applicationDirPath() + u"/questiondata/indexed.dat"_s;
}

// Counts CPU time of the calling thread only, so work on other threads is left out; 2 s and
// 500,000,000 ns give 2500 ms.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// VmRSS is given in kB: "VmRSS:   123456 kB" loses its label, is trimmed and split, and 123456 /
// 1024 gives about 120.6 MiB; an unreadable file or a missing line gives 0.
double ResidentMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// Wall and main-thread CPU time of one run, and the longest the event loop went without running a
// 10 ms timer meanwhile (from the start to the first tick, between ticks, from the last to the end).
struct TRun {
    double WallMs = 0;
    double CpuMs = 0;
    double LongestGapMs = 0;
};

template <typename Body>
TRun Measure(Body &&body)
{
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    // The timer only fires while the event loop runs, which inside the body means during Settle's
    // processEvents calls, so a gap grows while the body blocks.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, &timer,
                     [&] { ticks.push_back(clock.nsecsElapsed()); });
    timer.start();
    const double cpu = ThreadCpuMs();
    clock.start();
    // The zero and the final timestamp bound the first and last gap: ticks at 0, 10.2, 45.0 and 47
    // ms give a longest gap of 34.8 ms, and a run with no tick has the whole wall time as its gap.
    ticks.push_back(0);
    body();
    ticks.push_back(clock.nsecsElapsed());
    TRun run;
    run.CpuMs = ThreadCpuMs() - cpu;
    run.WallMs = double(ticks.back()) / 1e6;
    for (size_t i = 1; i < ticks.size(); ++i)
        run.LongestGapMs = std::max(run.LongestGapMs, double(ticks[i] - ticks[i - 1]) / 1e6);
    return run;
}

// The longest gap of each run: the median says what a member meets, the worst also counts the
// moments another process had the core.
struct TGaps {
    std::vector<double> Runs;
    void Add(double ms) { Runs.push_back(ms); }
    // For an even count this takes the upper middle: runs 1, 2, 3, 4 give sorted[2], which is 3;
    // no runs give 0.
    double Median() const
    {
        std::vector<double> sorted = Runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double Worst() const { return Runs.empty() ? 0 : *std::max_element(Runs.begin(), Runs.end()); }
    void Report(benchmark::State &state, const std::string &prefix) const
    {
        state.counters[prefix + "gap_ms"] = Median();
        state.counters[prefix + "worst_gap_ms"] = Worst();
    }
};

// Lets the views take in what changed and paint it.
void Settle()
{
    // The first pass handles pending events, sendPostedEvents delivers whatever that pass posted,
    // and the last pass handles what those deliveries cause in turn.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// --- the floor ----------------------------------------------------------------------------------

class TFloorModel : public QAbstractTableModel {
public:
    // Five display texts per row, in the order FloorRows fills them: title, type name, user, date
    // and URL.
    struct TRow {
        QString Texts[5];
    };
    using QAbstractTableModel::QAbstractTableModel;
    // The begin/end reset pair makes the view drop its old rows and ask rowCount again; passing {}
    // empties the model.
    void Reset(std::vector<TRow> rows)
    {
        beginResetModel();
        FRows = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(FRows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 5;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return FRows[size_t(index.row())].Texts[index.column()];
    }

private:
    std::vector<TRow> FRows;
};

// The length comes from sqlite3_column_bytes, read after the text, so no terminator is needed; a
// NULL column gives a null pointer and zero bytes, which is an empty string.
QString Text(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The search statement the question database runs, straight through sqlite3.
std::vector<TFloorModel::TRow> FloorRows(const QString &keyword)
{
    // The index is opened read-only, and a failure throws out of the running benchmark.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(DataFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, Sql::FindByTitleIndex().toUtf8().constData(), -1, &statement, nullptr);
    // Binding by name means the order of placeholders in the statement does not matter, and
    // SQLITE_TRANSIENT makes sqlite copy the text, because the temporary UTF-8 buffer dies when
    // the call returns.
    const auto bind = [&](const char *name, const QString &value) {
        sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, name),
                          value.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    };
    bind(":phrase", Sql::TitlePhrase(keyword));
    bind(":pattern", Sql::TitlePattern(keyword));
    // An index of 0 means the statement has no :after placeholder, so it is bound to 0 only when
    // present.
    if (const int after = sqlite3_bind_parameter_index(statement, ":after"))
        sqlite3_bind_int64(statement, after, 0);
    std::vector<TFloorModel::TRow> rows;
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.push_back({{Text(statement, Sql::ColTitle), Text(statement, Sql::ColTypeName),
                         Text(statement, Sql::ColUser), Text(statement, Sql::ColDate),
                         Text(statement, Sql::ColURL)}});
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// --- the main window ----------------------------------------------------------------------------

struct TSession {
    // Members are destroyed in reverse order of declaration: the floor view before its model, and
    // the main window before the program directory and the server.
    std::unique_ptr<TServerProcess> Server;
    std::unique_ptr<TTempProgramDir> Dir;
    std::unique_ptr<TfrmMain> Main;
    // These four point at widgets inside Main and are valid only while Main lives.
    QTableView *List = nullptr;
    QPushButton *Search = nullptr;
    QPushButton *AllData = nullptr;
    QComboBox *PageList = nullptr;
    std::unique_ptr<TFloorModel> FloorModel;
    std::unique_ptr<QTableView> FloorView;
};
// Created by StartSession in the before hook and reset in the after hook, while the application
// object still exists.
std::unique_ptr<TSession> Session;

template <typename T>
T *Find(const QString &name)
{
    // Passes the session's main window to the two-argument Find, so Session and its Main must
    // already exist.
    return Find<T>(Session->Main.get(), name);
}

// Logged in as the demo member; the link file names the generated index, and the database file
// the login compares is the published one, so nothing is downloaded.
void StartSession()
{
    Session = std::make_unique<TSession>();
    Session->Server = std::make_unique<TServerProcess>();
    Session->Dir = std::make_unique<TTempProgramDir>();
    Session->Dir->Write(u"Config.dat"_s, CommunityConfig(Session->Server->MessagePort(),
                                                         Session->Server->HttpPort()));
    Session->Dir->Write(u"QuestionData.udl"_s,
                        "[oledb]\r\nProvider=SQLite;Data Source=" + DataFile().toUtf8() + "\r\n");
    // QFile::copy does not create directories, so the data path is made first.
    QDir().mkpath(PathInfo->DataPath());
    QFile::copy(Session->Server->DataDir() + u"/published/DataFile.dat"_s,
                PathInfo->QuestionDataFile());
    TUiDriver driver;
    // The login goes through the two-argument StartSession with a UI driver; a terminated main
    // window throws, which the before hook turns into exit status 1.
    Session->Main = StartSession(driver, u"demo"_s, u"demo123"_s);
    if (Session->Main->Terminated())
        throw std::runtime_error("the login failed");
    Session->Main->resize(1280, 800);
    Session->Main->show();
    // The question list tab is opened first, because the widgets below are looked up by object
    // name once it shows.
    ClickSideBar(Session->Main.get(), u"GroupQuestion"_s, u"全部问题"_s);
    Session->List = Find<QTableView>(u"ListViewQuestion"_s);
    Session->Search = Find<QPushButton>(u"BtnSearch"_s);
    Session->AllData = Find<QPushButton>(u"BtnAllData"_s);
    Session->PageList = Find<QComboBox>(u"CbbPageList"_s);
    // The keyword is set once, and every later search click reuses it; the search benchmark
    // expects it to list 100,000 of the 1,000,000 questions.
    Find<QLineEdit>(u"EdtKeyWord"_s)->setText(Gen::KeywordTenPercent);
    Settle();

    Session->FloorModel = std::make_unique<TFloorModel>();
    Session->FloorView = std::make_unique<QTableView>();
    Session->FloorView->setModel(Session->FloorModel.get());
    // The floor view gets the real list's size, so both paint the same area.
    Session->FloorView->resize(Session->List->size());
    Session->FloorView->show();
    Settle();
}

int ListedRows()
{
    return Session->List->model()->rowCount();
}

// The list back to page 1 of "全部问题", outside the timing.
void ShowFirstPage()
{
    // Both the real list and the floor return to a small state, so each timed run starts from page
    // 1 and an empty floor.
    Session->AllData->click();
    Session->FloorModel->Reset({});
    Settle();
}

// Each iteration times the floor, then the real search; manual time reports only the real wall
// time, and the ratios compare the sums, so 900 ms against 300 ms gives a wall_ratio of 3.
void BM_Search100k(benchmark::State &state)
{
    TRun own, floor;
    TGaps ownGaps, floorGaps;
    int rows = 0, floorRows = 0, runs = 0;
    for (auto _ : state) {
        ShowFirstPage();
        const TRun f = Measure([&] {
            Session->FloorModel->Reset(FloorRows(Gen::KeywordTenPercent));
            Settle();
        });
        floorRows = Session->FloorModel->rowCount();
        ShowFirstPage();
        const TRun o = Measure([&] {
            QTest::mouseClick(Session->Search, Qt::LeftButton);
            Settle();
        });
        rows = ListedRows();
        state.SetIterationTime(o.WallMs / 1e3);
        own.WallMs += o.WallMs, own.CpuMs += o.CpuMs;
        ownGaps.Add(o.LongestGapMs);
        floor.WallMs += f.WallMs, floor.CpuMs += f.CpuMs;
        floorGaps.Add(f.LongestGapMs);
        ++runs;
    }
    // Only the last iteration's counts are checked.
    if (rows != 100'000 || floorRows != rows)
        state.SkipWithError("the search did not list 100,000 rows");
    state.counters["rows"] = rows;
    state.counters["wall_ms"] = own.WallMs / runs;
    state.counters["cpu_ms"] = own.CpuMs / runs;
    state.counters["floor_wall_ms"] = floor.WallMs / runs;
    state.counters["floor_cpu_ms"] = floor.CpuMs / runs;
    state.counters["wall_ratio"] = own.WallMs / floor.WallMs;
    state.counters["cpu_ratio"] = own.CpuMs / floor.CpuMs;
    ownGaps.Report(state, "");
    floorGaps.Report(state, "floor_");
}

// Benchmarks run in registration order, so the first iteration leaves the search results of
// BM_Search100k, and later ones click while page 1 is already listed.
void BM_AllQuestions_Page1(benchmark::State &state)
{
    TRun sum;
    TGaps gaps;
    int runs = 0;
    for (auto _ : state) {
        const TRun run = Measure([&] {
            QTest::mouseClick(Session->AllData, Qt::LeftButton);
            Settle();
        });
        state.SetIterationTime(run.WallMs / 1e3);
        sum.CpuMs += run.CpuMs;
        gaps.Add(run.LongestGapMs);
        ++runs;
    }
    state.counters["rows"] = ListedRows();
    // The number of entries in the page combo box.
    state.counters["pages"] = Session->PageList->count();
    state.counters["cpu_ms"] = sum.CpuMs / runs;
    gaps.Report(state, "");
}

void BM_AllQuestions_Page5000(benchmark::State &state)
{
    ShowFirstPage();
    TRun sum;
    TGaps gaps;
    int runs = 0;
    QString shown;
    for (auto _ : state) {
        // The member steps from page 4,999 to page 5,000 with the keyboard.
        Session->PageList->setCurrentIndex(4998);
        Session->PageList->setFocus();
        const TRun run = Measure([&] {
            QTest::keyClick(Session->PageList, Qt::Key_Down);
            Settle();
        });
        shown = Session->PageList->currentText();
        state.SetIterationTime(run.WallMs / 1e3);
        sum.CpuMs += run.CpuMs;
        gaps.Add(run.LongestGapMs);
        ++runs;
    }
    // Only the last iteration is checked: the combo box must show "5000" and the list must hold
    // 100 rows.
    if (shown != u"5000"_s || ListedRows() != 100)
        state.SkipWithError("page 5,000 was not listed");
    state.counters["rows"] = ListedRows();
    state.counters["cpu_ms"] = sum.CpuMs / runs;
    gaps.Report(state, "");
}

// Resident memory with page 1 listed, then with the 100,000 rows of the search listed.
void BM_ResidentMemory100kRows(benchmark::State &state)
{
    // One untimed iteration, run first as registered; added_MiB is the difference, so 180.0 and
    // 120.5 MiB give 59.5.
    double before = 0, after = 0;
    for (auto _ : state) {
        ShowFirstPage();
        before = ResidentMiB();
        QTest::mouseClick(Session->Search, Qt::LeftButton);
        Settle();
        after = ResidentMiB();
    }
    state.counters["rows"] = ListedRows();
    state.counters["rss_page1_MiB"] = before;
    state.counters["rss_100k_MiB"] = after;
    state.counters["added_MiB"] = after - before;
}

// Before the application exists: no display needed, the server found beside the program.
[[maybe_unused]] const bool Environment = [] {
    // This runs during static initialization, before main constructs the application, so the
    // platform and the environment it reads are set in time; a platform the caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TALVIK_BIN_DIR"))
        qputenv("TALVIK_BIN_DIR", TALVIK_BIN_DIR);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// Closing a window during the session then never quits the application.
const TBenchHooks Hooks{[] {
                            QApplication::setQuitOnLastWindowClosed(false);
                            InstallFontSubstitutes();
                            QDir().mkpath(QFileInfo(DataFile()).path());
                            // Any error from generating the index or starting the session is
                            // printed, and the program exits before any benchmark runs.
                            try {
                                Gen::EnsureGenerated(DataFile(), {});
                                StartSession();
                            } catch (const std::exception &error) {
                                std::fprintf(stderr, "%s\n", error.what());
                                std::exit(1);
                            }
                        },
                        [] { Session.reset(); }};

} // namespace

// Registration order is run order: memory first, on the fresh session, then the search, then page
// 1 and page 5,000.
BENCHMARK(BM_ResidentMemory100kRows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search100k)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllQuestions_Page1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllQuestions_Page5000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
