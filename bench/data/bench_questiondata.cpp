// The question database on a file of 1,000,000 questions: each operation through TQuestionData,
// beside the same statements run straight through the sqlite3 library (the floor).
#include "data/QuestionDataSchema.h"
#include "data/QuestionDataStatements.h"
#include "QuestionDataGenerator.h"

#include "data/uQuestionData.h"
#include "platform/core/ProgramDir.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
namespace Sql = QuestionDataStatements;
namespace Gen = QuestionDataGenerator;

namespace {

// Built with the generator's own naming, so the author queries match rows it wrote.
const QString Author = Gen::AuthorName(42);
// Taken from the same table Fill draws classifications from, so the type queries find rows.
constexpr int TypeId = ReferenceClassifications[3].Id;
const QString TypeName = QString::fromUtf16(ReferenceClassifications[3].Name);

// A program directory whose link file names one database file.
struct TProgramDir {
    // Holds only the link file; the database it names lives in DataDir and survives when this
    // directory is deleted.
    QTemporaryDir Dir;
    QString DataFile;

    explicit TProgramDir(const QString &dataFile) : DataFile(dataFile)
    {
        QFile link(Dir.path() + u"/QuestionData.udl"_s);
        if (!link.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the link file");
        // The link file names the database by its absolute path.
        link.write("[oledb]\r\nProvider=SQLite;Data Source=" + dataFile.toUtf8() + "\r\n");
    }
    // Listing and BM_AddQuestion call this before constructing TQuestionData, so it reads this
    // directory's link file.
    void Use() const { ProgramDir::SetOverride(Dir.path()); }
};

// Created by the setup hook and reset by the teardown hook. Writable points at a copy, so inserts
// never touch the shared indexed file.
std::unique_ptr<TProgramDir> Indexed, Plain, Writable;

// TQuestionData with a handler that keeps the rows, as the main window's list does.
struct TListing {
    TQuestionData Data;
    std::vector<std::unique_ptr<TQuestionDataItem>> Rows;

    TListing()
    {
        // The handler takes ownership of each item, so the cost of building and keeping rows is
        // counted as it is in the list.
        Data.SetOnAddDataItem([this](TObject *, std::unique_ptr<TQuestionDataItem> item) {
            Rows.push_back(std::move(item));
        });
    }
};

template <typename Run>
void Listing(benchmark::State &state, const TProgramDir &dir, Run run)
{
    dir.Use();
    TListing listing;
    size_t rows = 0;
    for (auto _ : state) {
        // Freeing the previous call's rows is kept out of the timing.
        state.PauseTiming();
        listing.Rows.clear();
        state.ResumeTiming();
        run(listing.Data);
        rows = listing.Rows.size();
    }
    // Reports the row count of the last iteration only.
    state.counters["rows"] = double(rows);
}

// --- the floor: the same statements through sqlite3, one connection per operation -----------------

class TFloor {
public:
    // Floor builds one of these inside each iteration, so opening and closing the connection are
    // part of the floor's time.
    explicit TFloor(const TProgramDir &dir, int flags = SQLITE_OPEN_READONLY)
    {
        if (sqlite3_open_v2(dir.DataFile.toUtf8().constData(), &FDb, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(FDb));
        Run(u"PRAGMA temp_store = MEMORY"_s, {});
    }
    ~TFloor() { sqlite3_close(FDb); }

    // Runs a statement and reads every column of every row; returns the number of rows.
    int Run(const QString &text, const QVariantMap &values)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(FDb, text.toUtf8().constData(), -1, &statement, nullptr)
            != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(FDb));
        // Keys include the colon (":a"), which is the form sqlite3_bind_parameter_index looks up.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const int index =
                sqlite3_bind_parameter_index(statement, it.key().toUtf8().constData());
            // Text is bound with SQLITE_TRANSIENT because the UTF-8 buffer is a temporary that is
            // destroyed at the end of the call. Every other value is bound as a 64-bit integer.
            if (it.value().typeId() == QMetaType::QString)
                sqlite3_bind_text(statement, index, it.value().toString().toUtf8().constData(), -1,
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(statement, index, it.value().toLongLong());
        }
        int rows = 0;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            // Every column is fetched as text, so the floor pays for conversion as a reader of the
            // rows would.
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            ++rows;
        }
        sqlite3_finalize(statement);
        // The statement is finalized before an error is thrown, so a failed step does not leave it
        // open.
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(FDb));
        return rows;
    }

private:
    sqlite3 *FDb = nullptr;
};

template <typename Run>
void Floor(benchmark::State &state, const TProgramDir &dir, Run run)
{
    int rows = 0;
    for (auto _ : state) {
        TFloor floor(dir);
        rows = run(floor);
    }
    state.counters["rows"] = double(rows);
}

// Runs the same sequence of statements as a page request. The count runs first and its result is
// discarded. Below PageAnchorFrom the plain page query runs. Otherwise the anchor table is looked
// up in sqlite_master and the page is read from the anchor. Only the page's rows are returned.
int FloorPage(TFloor &floor, Sql::TFilter filter, QVariantMap values, int page)
{
    floor.Run(Sql::CountFromTable(filter), values);
    const qint64 skip = Sql::Skip(page);
    values.insert(u":skip"_s, skip);
    if (skip < Sql::PageAnchorFrom)
        return floor.Run(Sql::Page(filter), values);
    floor.Run(
        u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'T_LocalQuestionPage'"_s,
        {});
    return floor.Run(Sql::PageFromAnchor(filter), values);
}

// Without the title index, a single pattern scan runs. With it, the title table is looked up first
// and the search binds both the phrase and the pattern.
int FloorFind(TFloor &floor, const QString &keyword, bool titleIndex)
{
    const QVariantMap scan{{u":pattern"_s, Sql::TitlePattern(keyword)}};
    if (!titleIndex)
        return floor.Run(Sql::FindByScan(), scan);
    floor.Run(
        u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'T_LocalQuestionTitle'"_s,
        {});
    QVariantMap values = scan;
    values.insert(u":phrase"_s, Sql::TitlePhrase(keyword));
    return floor.Run(Sql::FindByTitleIndex(), values);
}

// --- the operations -------------------------------------------------------------------------------

// Pages 1, 100, 5,000 and the last (10,000) of all questions.
void Pages(benchmark::internal::Benchmark *benchmark)
{
    // Each page becomes its own run with the page in range(0).
    for (const int page : {1, 100, 5000, 10000})
        benchmark->Arg(page);
}

void BM_ShowData_Page(benchmark::State &state)
{
    const int page = int(state.range(0));
    Listing(state, *Indexed, [page](TQuestionData &d) { d.ShowData(page); });
}
void BM_ShowData_Page_Floor(benchmark::State &state)
{
    const int page = int(state.range(0));
    Floor(state, *Indexed,
          [page](TFloor &f) { return FloorPage(f, Sql::TFilter::All, {}, page); });
}
void BM_ShowMyQuestion_Page2(benchmark::State &state)
{
    Listing(state, *Indexed, [](TQuestionData &d) { d.ShowMyQuestion(Author, 2); });
}
void BM_ShowMyQuestion_Page2_Floor(benchmark::State &state)
{
    Floor(state, *Indexed, [](TFloor &f) {
        return FloorPage(f, Sql::TFilter::User, {{u":user"_s, Author}}, 2);
    });
}
void BM_ShowTypeQuestion_Page1(benchmark::State &state)
{
    Listing(state, *Indexed, [](TQuestionData &d) { d.ShowTypeQuestion(TypeName, 1); });
}
void BM_ShowTypeQuestion_Page1_Floor(benchmark::State &state)
{
    // Resolves the name to an id, counts by id, then reads page one by id and name with no rows
    // skipped.
    Floor(state, *Indexed, [](TFloor &f) {
        f.Run(Sql::TypeNameToId(), {{u":name"_s, TypeName}});
        QVariantMap values{{u":typeId"_s, TypeId}};
        f.Run(Sql::CountFromTable(Sql::TFilter::Type), values);
        values.insert(u":typeName"_s, TypeName);
        values.insert(u":skip"_s, 0);
        return f.Run(Sql::Page(Sql::TFilter::Type), values);
    });
}
void BM_FindData_1pct(benchmark::State &state)
{
    Listing(state, *Indexed, [](TQuestionData &d) { d.FindData(Gen::KeywordOnePercent); });
}
void BM_FindData_1pct_Floor(benchmark::State &state)
{
    Floor(state, *Indexed, [](TFloor &f) { return FloorFind(f, Gen::KeywordOnePercent, true); });
}
void BM_FindData_10pct(benchmark::State &state)
{
    Listing(state, *Indexed, [](TQuestionData &d) { d.FindData(Gen::KeywordTenPercent); });
}
void BM_FindData_10pct_Floor(benchmark::State &state)
{
    Floor(state, *Indexed, [](TFloor &f) { return FloorFind(f, Gen::KeywordTenPercent, true); });
}

// The same question every time, so BM_AddQuestion inserts identical rows into the written copy on
// each iteration.
void FillQuestion(TProtocolPostQuestion &question)
{
    question.SetTitle(u"如何在 Delphi 中使用 TClientDataSet 排序"_s);
    question.SetClassification(TypeId);
    question.SetURL(u"new.html"_s);
    question.SetNickName(Author);
    question.SetDate(u"2030-01-01 00:00:00"_s);
    question.SetQuestionID(1);
}

void BM_AddQuestion(benchmark::State &state)
{
    Writable->Use();
    TQuestionData data;
    TProtocolPostQuestion question;
    FillQuestion(question);
    int id = 0;
    for (auto _ : state)
        if (!data.AddQuestion(question, id, true))
            state.SkipWithError("AddQuestion failed");
}
void BM_AddQuestion_Floor(benchmark::State &state)
{
    TProtocolPostQuestion q;
    FillQuestion(q);
    // Bound under the same names the generator uses with the shared Insert statement.
    const QVariantMap values{{u":a"_s, q.Title()},     {u":b"_s, q.Classification()},
                             {u":c"_s, q.URL()},       {u":d"_s, q.NickName()},
                             {u":e"_s, q.Date()},      {u":f"_s, 1},
                             {u":g"_s, q.QuestionID()}};
    for (auto _ : state) {
        // Opened read-write, since the default read-only flag would make the insert fail.
        TFloor floor(*Writable, SQLITE_OPEN_READWRITE);
        floor.Run(Sql::Insert(), values);
    }
}

// The same on the two tables alone: slower, still correct.
void BM_NoIndex_ShowData_Page5000(benchmark::State &state)
{
    // Plain has the tables without indexes.
    Listing(state, *Plain, [](TQuestionData &d) { d.ShowData(5000); });
}
void BM_NoIndex_ShowMyQuestion_Page2(benchmark::State &state)
{
    Listing(state, *Plain, [](TQuestionData &d) { d.ShowMyQuestion(Author, 2); });
}
void BM_NoIndex_FindData_1pct(benchmark::State &state)
{
    Listing(state, *Plain, [](TQuestionData &d) { d.FindData(Gen::KeywordOnePercent); });
}
void BM_NoIndex_FindData_1pct_Floor(benchmark::State &state)
{
    // With false, FloorFind uses the pattern scan, as there is no title index.
    Floor(state, *Plain, [](TFloor &f) { return FloorFind(f, Gen::KeywordOnePercent, false); });
}

} // namespace

BENCHMARK(BM_ShowData_Page)->Apply(Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowData_Page_Floor)->Apply(Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMyQuestion_Page2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMyQuestion_Page2_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowTypeQuestion_Page1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowTypeQuestion_Page1_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindData_1pct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindData_1pct_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindData_10pct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindData_10pct_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddQuestion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddQuestion_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoIndex_ShowData_Page5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoIndex_ShowMyQuestion_Page2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoIndex_FindData_1pct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoIndex_FindData_1pct_Floor)->Unit(benchmark::kMillisecond);

// Generated once beside the benchmark and reused; the written copy is made afresh each run.
QString DataDir()
{
    // Kept beside the executable, so generated files outlast a run and are reused.
    return QCoreApplication::applicationDirPath() + u"/questiondata/"_s;
}

const TBenchHooks Hooks{[] {
                            const QString dir = DataDir();
                            QDir().mkpath(dir);
                            Gen::EnsureGenerated(dir + u"indexed.dat"_s, {});
                            Gen::EnsureGenerated(dir + u"plain.dat"_s, {.Indexes = false});
                            // QFile::copy does not overwrite an existing file, so the old copy is
                            // removed first; a fresh copy also drops rows inserted by earlier
                            // runs.
                            QFile::remove(dir + u"written.dat"_s);
                            QFile::copy(dir + u"indexed.dat"_s, dir + u"written.dat"_s);
                            Indexed = std::make_unique<TProgramDir>(dir + u"indexed.dat"_s);
                            Plain = std::make_unique<TProgramDir>(dir + u"plain.dat"_s);
                            Writable = std::make_unique<TProgramDir>(dir + u"written.dat"_s);
                        },
                        [] {
                            // The program directories are released before the written copy is
                            // deleted.
                            Indexed.reset();
                            Plain.reset();
                            Writable.reset();
                            QFile::remove(DataDir() + u"written.dat"_s);
                        }};
