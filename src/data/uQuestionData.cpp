#include "data/uQuestionData.h"

#include "base/LogUnit.h"
#include "data/QuestionDataSchema.h"
#include "platform/core/DataLink.h"
#include "platform/core/FileLocations.h"
#include "platform/core/SqlStatement.h"
#include "platform/core/SqliteRows.h"
#include "protocol/ProtocolPostQuestionUnit.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
namespace Sql = QuestionDataStatements;

TQuestionData *QuestionData = nullptr;

namespace {

const QString StatementLabel = u"question database"_s;
constexpr unsigned WM_COMMIT_ADDED = 1;

// Runs one operation; a failure is logged under the label and reported as false.
template <typename Body>
bool LoggedOnFailure(const QString &label, Body &&body)
{
    try {
        body();
        return true;
    } catch (const std::exception &error) {
        WriteLog(label, QString::fromUtf8(error.what()));
    } catch (...) {
        WriteLog(label, u"unknown failure"_s);
    }
    return false;
}

} // namespace

// The connection of one operation: opened when it starts, closed when it ends, also on failure.
// Queries must be declared after the session, so that they are gone before the connection is.
class TQuestionData::TSession {
public:
    explicit TSession(TQuestionData &owner) : TSession(owner, owner.FAdoCon) {}
    TSession(TQuestionData &owner, const QString &connection)
        : FOwner(owner), FConnection(connection), FDb(owner.GetConnectAdo(connection))
    {}
    ~TSession()
    {
        FInsert.reset();
        FDb = QSqlDatabase();
        FOwner.CloseConnectAdo(FConnection);
    }

    // The insert, prepared once per session: preparing it compiles the table's triggers too.
    QSqlQuery &Insert()
    {
        if (!FInsert)
            FInsert = std::make_unique<QSqlQuery>(
                SqlStatement::Prepare(FDb, StatementLabel, Sql::Insert()));
        return *FInsert;
    }

    QSqlQuery Run(const TStatement &statement)
    {
        const bool fast = Fast(statement);
        return SqlStatement::Run(FDb, StatementLabel, fast ? statement.FastText : statement.Text,
                                 fast ? statement.FastValues : statement.Values);
    }

    // The rows of a listing, read through SQLite itself: a long one costs a third less.
    std::unique_ptr<SqliteRows> Read(const TStatement &statement)
    {
        const bool fast = Fast(statement);
        return std::make_unique<SqliteRows>(FDb, fast ? statement.FastText : statement.Text,
                                            fast ? statement.FastValues : statement.Values);
    }

    QSqlDatabase &Db() { return FDb; }

private:
    bool Fast(const TStatement &statement)
    {
        return !statement.FastTable.isEmpty()
               && QuestionDataSchema::HasTable(FDb, statement.FastTable);
    }

    TQuestionData &FOwner;
    QString FConnection;
    QSqlDatabase FDb;
    std::unique_ptr<QSqlQuery> FInsert;
};

// A listing reading its rows. While it yields, a write may read the rest for it, so that its
// statement no longer holds the file's shared lock.
struct TQuestionData::TReading {
    int Listing;
    SqliteRows *Query;
    std::vector<std::unique_ptr<TQuestionDataItem>> *Rows;
    bool Done = false;
    QString Failure; // of reading the rest for it
};

namespace {

// The next row of a listing, as its record; false at the end.
bool NextRow(SqliteRows &query, std::vector<std::unique_ptr<TQuestionDataItem>> &rows)
{
    if (!query.Next())
        return false;
    auto item = std::make_unique<TQuestionDataItem>();
    item->Title = query.Text(Sql::ColTitle);
    item->User = query.Text(Sql::ColUser);
    item->QTypeId = int(query.Integer(Sql::ColTypeId));
    item->URL = query.Text(Sql::ColURL);
    item->Date = query.Text(Sql::ColDate);
    item->QTypeName = query.Text(Sql::ColTypeName);
    item->QuestionID = int(query.Integer(Sql::ColQuestionID));
    rows.push_back(std::move(item));
    return true;
}

} // namespace

TQuestionData::TQuestionData()
    : FWindow(std::make_unique<MessageWindow>([this](TMessage &message) {
          if (message.Msg == WM_COMMIT_ADDED)
              CommitAddedQuestions();
      }))
{
    static std::atomic<int> instances{0};
    FAdoCon = u"TQuestionData."_s + QString::number(++instances);
}

TQuestionData::~TQuestionData()
{
    ReleaseDataFile();
    CloseConnectAdo();
}

QSqlDatabase TQuestionData::GetConnectAdo()
{
    return GetConnectAdo(FAdoCon);
}

// Whatever opens the file commits the questions added so far: they are then read as any other,
// and no open transaction holds the lock another connection is about to want.
QSqlDatabase TQuestionData::GetConnectAdo(const QString &Connection)
{
    CommitAddedQuestions();
    try {
        QSqlDatabase db = DataLink::Open(FileLocations::LinkFile(u"QuestionData.udl"_s), Connection);
        // Sorts and row sets of a listing stay in memory: on a file without indexes a deep page
        // sorts the whole table, three times faster than through a temporary file.
        QSqlQuery(db).exec(u"PRAGMA temp_store = MEMORY"_s);
        return db;
    } catch (const std::exception &error) {
        WriteLog(u"TQuestionData.GetConnectAdo"_s, QString::fromUtf8(error.what()));
        CloseConnectAdo(Connection);
        throw;
    }
}

void TQuestionData::CloseConnectAdo()
{
    CloseConnectAdo(FAdoCon);
}

void TQuestionData::CloseConnectAdo(const QString &Connection)
{
    DataLink::Close(Connection);
}

int TQuestionData::GetPageCount() const
{
    return FDataCount / Sql::PageSize + (FDataCount % Sql::PageSize != 0 ? 1 : 0);
}

QVariant TQuestionData::ReadValue(const TStatement &Statement)
{
    TSession session(*this);
    QSqlQuery query = session.Run(Statement);
    if (query.next())
        return query.value(0);
    SqlStatement::CheckEnd(query, StatementLabel);
    return {};
}

int TQuestionData::GetNowDataCount(Sql::TFilter Filter, const QVariantMap &Values)
{
    const TStatement statement{Sql::Count(Filter), Values, QuestionDataSchema::CountTable(),
                               Sql::CountFromTable(Filter), Values};
    int count = 0;
    LoggedOnFailure(u"TQuestionData.GetNowDataCount"_s,
                    [&] { count = ReadValue(statement).toInt(); });
    return count;
}

void TQuestionData::ProcessMessages(bool Always)
{
    if (!Always && FLastMessages.isValid() && FLastMessages.elapsed() < FMessageIntervalMs)
        return;
    QCoreApplication::processEvents();
    FLastMessages.start();
}

// Reads on a connection named after the listing: what runs while it yields opens its own.
std::vector<std::unique_ptr<TQuestionDataItem>> TQuestionData::ReadRows(int Listing,
                                                                        const TStatement &Statement)
{
    std::vector<std::unique_ptr<TQuestionDataItem>> rows;
    TSession session(*this, FAdoCon + u".listing"_s + QString::number(Listing));
    const std::unique_ptr<SqliteRows> query = session.Read(Statement);
    TReading reading{Listing, query.get(), &rows, false, {}};
    FReadings.push_back(&reading);
    const auto forget = qScopeGuard(
        [&] { FReadings.erase(std::find(FReadings.begin(), FReadings.end(), &reading)); });
    while (!reading.Done && Listing == FListing) {
        if (!NextRow(*query, rows))
            break;
        ProcessMessages(false);
    }
    if (!reading.Failure.isEmpty())
        throw std::runtime_error(reading.Failure.toStdString());
    return rows;
}

void TQuestionData::FinishReadings()
{
    for (TReading *reading : FReadings) {
        if (reading->Done)
            continue;
        reading->Done = true;
        if (reading->Listing == FListing) { // one taken over stops anyway
            try {
                while (NextRow(*reading->Query, *reading->Rows)) {
                }
            } catch (const std::exception &error) {
                reading->Failure = QString::fromUtf8(error.what());
            }
        }
        reading->Query->Finish();
    }
}

void TQuestionData::ViewData(int Listing, const TStatement &Statement, bool SetSearchCount)
{
    Raise(FOnViewBegin, this);
    ProcessMessages(true);
    if (Listing == FListing) {
        // Rows are read first and the file closed before any is handed out, so that the count of
        // a search is known when its first row arrives.
        std::vector<std::unique_ptr<TQuestionDataItem>> rows;
        LoggedOnFailure(u"TQuestionData.ShowData"_s, [&] { rows = ReadRows(Listing, Statement); });
        if (SetSearchCount && Listing == FListing)
            FSearchDataCount = int(rows.size());
        for (auto &row : rows) {
            ProcessMessages(false);
            if (Listing != FListing)
                break; // a newer listing has taken over
            Raise(FOnAddDataItem, this, std::move(row));
        }
    }
    Raise(FOnViewEnd, this);
}

void TQuestionData::ShowPage(int Listing, Sql::TFilter Filter, const QVariantMap &FilterValues,
                             QVariantMap PageValues, int APageIndex)
{
    FDataCount = GetNowDataCount(Filter, FilterValues);
    PageValues.insert(FilterValues);
    const qint64 skip = Sql::Skip(APageIndex);
    PageValues.insert(u":skip"_s, skip);
    TStatement page{Sql::Page(Filter), PageValues};
    if (skip >= FPageAnchorFrom) {
        page.FastTable = QuestionDataSchema::PageTable();
        page.FastText = Sql::PageFromAnchor(Filter);
        page.FastValues = PageValues;
    }
    ViewData(Listing, page, false);
}

void TQuestionData::ShowData(int APageIndex)
{
    ShowPage(++FListing, Sql::TFilter::All, {}, {}, APageIndex);
}

void TQuestionData::ShowMyQuestion(const QString &AUserName, int APageIndex)
{
    ShowPage(++FListing, Sql::TFilter::User, {{u":user"_s, AUserName}}, {}, APageIndex);
}

void TQuestionData::ShowTypeQuestion(const QString &ATypeName, int APageIndex)
{
    const int listing = ++FListing;
    const int typeId = QTypeNameToId(ATypeName);
    const QVariantMap filter{{u":typeId"_s, typeId}};
    if (typeId == 0) {
        FDataCount = GetNowDataCount(Sql::TFilter::Type, filter);
        return;
    }
    ShowPage(listing, Sql::TFilter::Type, filter, {{u":typeName"_s, ATypeName}}, APageIndex);
}

void TQuestionData::FindData(const QString &AKeyWord)
{
    const int listing = ++FListing;
    const QVariantMap scan{{u":pattern"_s, Sql::TitlePattern(AKeyWord)}};
    TStatement statement{Sql::FindByScan(), scan};
    if (Sql::TitleIndexServes(AKeyWord)) {
        statement.FastTable = QuestionDataSchema::TitleIndexTable();
        statement.FastText = Sql::FindByTitleIndex();
        statement.FastValues = scan;
        statement.FastValues.insert(u":phrase"_s, Sql::TitlePhrase(AKeyWord));
    }
    ViewData(listing, statement, true);
}

void TQuestionData::LoadQType()
{
    std::vector<std::pair<int, QString>> types;
    LoggedOnFailure(u"TQuestionData.LoadQType"_s, [&] {
        TSession session(*this);
        QSqlQuery query = session.Run({Sql::LoadTypes(), {}});
        while (FOnAddQTypeList && query.next())
            types.emplace_back(query.value(0).toInt(), query.value(1).toString());
        SqlStatement::CheckEnd(query, StatementLabel);
    });
    for (const auto &[id, name] : types)
        Raise(FOnAddQTypeList, this, id, name);
}

QString TQuestionData::QTypeIdToName(int QTypeId)
{
    QString name = u"未知分类"_s;
    LoggedOnFailure(u"TQuestionData.QTypeIdToName"_s, [&] {
        name = ReadValue({Sql::TypeIdToName(), {{u":id"_s, QTypeId}}}).toString();
    });
    return name;
}

int TQuestionData::QTypeNameToId(const QString &QTypeName)
{
    int id = 0;
    LoggedOnFailure(u"TQuestionData.QTypeNameToId"_s, [&] {
        id = ReadValue({Sql::TypeNameToId(), {{u":name"_s, QTypeName}}}).toInt();
    });
    return id;
}

TQuestionData::TSession &TQuestionData::Adding()
{
    // Another file put in the place of the one the connection reads: the rows go to the new one.
    if (FAddingSession && !FAdding && SqliteFileMoved(FAddingSession->Db()))
        FAddingSession.reset();
    if (!FAddingSession)
        FAddingSession = std::make_unique<TSession>(*this, FAdoCon + u".adding"_s);
    if (!FAdding) {
        // Immediate: a file that another program holds locked fails the first question here,
        // before any row is taken on.
        FAdding = std::make_unique<SqlStatement::TTransaction>(
            FAddingSession->Db(), StatementLabel, SqlStatement::TTransaction::TMode::Immediate);
        PostMessage(FWindow->Handle(), WM_COMMIT_ADDED, 0, 0);
    }
    return *FAddingSession;
}

void TQuestionData::CommitAddedQuestions()
{
    if (!FAdding)
        return;
    const std::unique_ptr<SqlStatement::TTransaction> adding = std::move(FAdding);
    LoggedOnFailure(u"TQuestionData.AddQuestion"_s, [&] { adding->Commit(); });
}

void TQuestionData::ReleaseDataFile()
{
    CommitAddedQuestions();
    FAddingSession.reset();
}

bool TQuestionData::AddQuestion(const TProtocolPostQuestion &AProtocolPostQuestion, int &QUestionID,
                                bool IsRecId)
{
    const TProtocolPostQuestion &q = AProtocolPostQuestion;
    FinishReadings();
    const bool added = LoggedOnFailure(u"TQuestionData.AddQuestion"_s, [&] {
        QSqlQuery &query = Adding().Insert();
        query.bindValue(u":a"_s, q.Title());
        query.bindValue(u":b"_s, q.Classification());
        query.bindValue(u":c"_s, q.URL());
        query.bindValue(u":d"_s, q.NickName());
        query.bindValue(u":e"_s, q.Date());
        query.bindValue(u":f"_s, 1);
        query.bindValue(u":g"_s, q.QuestionID());
        SqlStatement::Exec(query, StatementLabel);
        QUestionID = IsRecId ? query.lastInsertId().toInt() : 0;
    });
    if (!added)
        QUestionID = -1;
    return added;
}

bool TQuestionData::UpdateQuestionState(int ALocalID, int AQuestionID, const QString &URL)
{
    FinishReadings();
    return LoggedOnFailure(u"TQuestionData.UpdateQuestionState"_s, [&] {
        TSession session(*this);
        session.Run(
            {Sql::UpdateState(),
             {{u":url"_s, URL}, {u":questionId"_s, AQuestionID}, {u":localId"_s, ALocalID}}});
    });
}

QString CheckQuestionDataFile(const QString &FileName)
{
    static std::atomic<int> checks{0};
    const QString connection = u"CheckQuestionDataFile."_s + QString::number(++checks);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        db.setDatabaseName(FileName);
        try {
            if (!db.open())
                throw ESqlError(StatementLabel, db.lastError());
            for (const QString &probe : Sql::Probes())
                SqlStatement::Run(db, StatementLabel, probe);
        } catch (const ESqlError &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return failure.isEmpty() ? failure : FileName + u" is no question database: "_s + failure;
}
