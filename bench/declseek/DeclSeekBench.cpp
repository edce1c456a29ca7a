// The unit finder over the Pascal sources installed here (scripts/install-deps.sh installs Free
// Pascal's): the index build from the trees, small and with whole lines; the build of every .pas
// file whole (declseek-index build --root), as the baseline; a search per mode through the
// declaration names of the trees' index, and the LIKE scan it replaces.

#include "declseek/SourceTreeUnit.h"
#include "declseek/UsesIndexUnit.h"
#include "platform/core/DataLink.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;
using UsesIndex::TSearchType;

namespace {

const QStringList KeyWords{u"TStringList"_s, u"IntToStr"_s, u"FreeAndNil"_s,
                           u"TObject"_s,     u"Create"_s,   u"Exec"_s};

const QList<SourceTree::TTree> &Trees()
{
    static const QList<SourceTree::TTree> trees = SourceTree::FindInstalledTrees();
    return trees;
}

// The Free Pascal tree, whose .pas files the baseline build walks.
QString CorpusRoot()
{
    for (const SourceTree::TTree &tree : Trees())
        if (tree.Kind == SourceTree::TTreeKind::FreePascal)
            return tree.Root;
    return {};
}

bool CorpusMissing(benchmark::State &state)
{
    if (!CorpusRoot().isEmpty())
        return false;
    state.SkipWithError("no Free Pascal sources installed: run scripts/install-deps.sh");
    return true;
}

qint64 SqlNumber(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    query.exec(statement);
    return query.next() ? query.value(0).toLongLong() : -1;
}

// The index of the installed trees, as the build makes it, shared by the searches.
class TCorpusIndex {
public:
    TCorpusIndex()
    {
        Db = DataLink::OpenFile(Dir.filePath(u"Uses.dat"_s), u"bench-corpus"_s, true);
        SourceTree::AddUnits(Db, SourceTree::PlanUnits(Trees(), SourceTree::MachineTarget()));
    }
    static std::unique_ptr<TCorpusIndex> &Instance()
    {
        static std::unique_ptr<TCorpusIndex> index;
        return index;
    }
    static TCorpusIndex &Get()
    {
        if (!Instance())
            Instance() = std::make_unique<TCorpusIndex>();
        return *Instance();
    }
    QTemporaryDir Dir;
    QSqlDatabase Db;
};

// The sizes of a freshly built index, and its build's failure.
void CountIndex(benchmark::State &state, QSqlDatabase &db, const UsesIndex::TBuildResult &result)
{
    if (!result.Error.isEmpty())
        state.SkipWithError(qPrintable(result.Error));
    state.counters["units"] = result.Units;
    state.counters["index_file_MB"] = QFileInfo(db.databaseName()).size() / 1e6;
    state.counters["texts_MB"] =
        SqlNumber(db, u"SELECT sum(pgsize) FROM dbstat WHERE name = 'T_Uses'"_s) / 1e6;
    state.counters["names_MB"] =
        SqlNumber(db, u"SELECT sum(pgsize) FROM dbstat WHERE name LIKE 'T_UsesDecl%'"_s) / 1e6;
    state.counters["names"] = SqlNumber(db, u"SELECT count(*) FROM T_UsesDecl"_s);
}

// Times Build(db) into a fresh database, once.
template <typename Body>
void TimeBuild(benchmark::State &state, Body &&Build)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        {
            QSqlDatabase db =
                DataLink::OpenFile(dir.filePath(u"Uses.dat"_s), u"bench-build"_s, true);
            const UsesIndex::TBuildResult result = Build(db);
            state.PauseTiming();
            CountIndex(state, db, result);
            state.ResumeTiming();
        }
        DataLink::Close(u"bench-build"_s);
    }
}

// The baseline (declseek-index build --root): every .pas file of the Free Pascal tree, whole.
void BM_BuildIndex(benchmark::State &state)
{
    if (CorpusMissing(state))
        return;
    qint64 corpusBytes = 0;
    TimeBuild(state, [&corpusBytes](QSqlDatabase &db) {
        QStringList files;
        UsesIndex::CollectFiles(CorpusRoot(), u".pas"_s, files);
        for (const QString &unit : files)
            corpusBytes += QFileInfo(unit).size();
        return UsesIndex::AddUnits(db, files);
    });
    state.counters["corpus_MB"] = corpusBytes / 1e6;
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The build from the installed trees, as declseek-index build makes it (whole:1 keeps every line).
void BM_BuildTreeIndex(benchmark::State &state)
{
    if (CorpusMissing(state))
        return;
    TimeBuild(state, [&state](QSqlDatabase &db) {
        const auto plan = SourceTree::PlanUnits(Trees(), SourceTree::MachineTarget());
        return SourceTree::AddUnits(db, plan, {state.range(0) != 0});
    });
}
BENCHMARK(BM_BuildTreeIndex)
    ->ArgName("whole")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

using TSearchFunction = QStringList (*)(QSqlDatabase &, TSearchType, const QString &);

// One search per iteration with the mode and keyword the arguments name; the index's answer is
// checked against the scan's first.
template <TSearchFunction Searcher>
void TimeSearch(benchmark::State &state)
{
    static const char *const modes[] = {"全部", "类或记录", "函数", "过程"};
    if (CorpusMissing(state))
        return;
    QSqlDatabase &db = TCorpusIndex::Get().Db;
    const auto type = TSearchType(state.range(0));
    const QString keyWord = KeyWords[state.range(1)];
    const QStringList expected = UsesIndex::SearchByScan(db, type, keyWord);
    if (!UsesIndex::CanUseDeclarations(db, keyWord)
        || UsesIndex::Search(db, type, keyWord) != expected)
        state.SkipWithError("the index does not answer as the scan does");
    for (auto _ : state)
        benchmark::DoNotOptimize(Searcher(db, type, keyWord));
    state.counters["units"] = expected.size();
    state.SetLabel(std::string(modes[state.range(0)]) + " " + keyWord.toStdString());
}

void BM_Search(benchmark::State &state)
{
    TimeSearch<UsesIndex::Search>(state);
}
BENCHMARK(BM_Search)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_Scan(benchmark::State &state)
{
    TimeSearch<UsesIndex::SearchByScan>(state);
}
BENCHMARK(BM_Scan)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

// The corpus index is shared by the benchmarks and closed once all have run.
const TBenchHooks Hooks{nullptr, [] {
                            TCorpusIndex::Instance().reset();
                            DataLink::Close(u"bench-corpus"_s);
                        }};
