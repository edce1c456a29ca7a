/*
 * Keeps the server's persistent data in talvik.db under the data directory: members, settings,
 * question types, questions and answers, shared links and files, reports, notices and password
 * requests. The constructor opens a connection of its own. With write access it turns on WAL and
 * foreign keys, creates the schema and seeds the question types when there are none; read-only
 * access only forbids writes. Every statement goes through Run, which blanks null texts and passes
 * the statement to SqlStatement with the busy wait. The readers map result columns by position
 * into the row structs.
 */
#include "Store.h"

#include "data/ReferenceClassifications.h"

#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Column order here is the order ReadQuestion reads by index; the tenth column counts the
// question's answers. The LEFT JOIN keeps a question whose type is missing, with an empty type
// name.
const QString QuestionColumns =
    u"q.id, q.type_id, t.name, q.title, q.content, q.nickname, q.created, q.marks, "
    "q.recommended, (SELECT COUNT(*) FROM answers a WHERE a.question_id = q.id) "
    "FROM questions q LEFT JOIN question_types t ON t.id = q.type_id "_s;

// Reads by position the twelve columns that FindMember selects, so a change to that SELECT must be
// mirrored here.
TMember ReadMember(const QSqlQuery &q)
{
    TMember m;
    m.Id = q.value(0).toLongLong();
    m.UserName = q.value(1).toString();
    m.NickName = q.value(2).toString();
    m.PassHash = q.value(3).toString();
    m.Email = q.value(4).toString();
    m.Sex = q.value(5).toString();
    m.IsManage = q.value(6).toBool();
    m.Locked = q.value(7).toBool();
    m.JiFen = q.value(8).toInt();
    m.Created = q.value(9).toString();
    m.LastLogin = q.value(10).toString();
    m.SystemSet = q.value(11).toString();
    return m;
}

TQuestion ReadQuestion(const QSqlQuery &q)
{
    TQuestion r;
    r.Id = q.value(0).toLongLong();
    r.TypeId = q.value(1).toInt();
    r.TypeName = q.value(2).toString();
    r.Title = q.value(3).toString();
    r.Content = q.value(4).toString();
    r.NickName = q.value(5).toString();
    r.Date = q.value(6).toString();
    r.Marks = q.value(7).toInt();
    r.Recommended = q.value(8).toBool();
    r.AnswerCount = q.value(9).toInt();
    return r;
}

// Collects one row struct per result row, in the query's order; an empty result gives an empty
// list.
template <typename Row, typename Reader>
QList<Row> ReadAll(QSqlQuery &q, Reader read)
{
    QList<Row> rows;
    while (q.next())
        rows.append(read(q));
    return rows;
}
} // namespace

// The UUID-based connection name lets several stores in one process each hold their own Qt
// connection.
TStore::TStore(const QString &dataDir, std::chrono::milliseconds busyWait, TAccess access)
    : FConnectionName(u"talvik-store-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      FBusyWait(busyWait)
{
    if (!QDir().mkpath(dataDir))
        throw EStoreError(u"TStore"_s, QSqlError(u"cannot create the data directory "_s + dataDir,
                                                 {}, QSqlError::ConnectionError));
    FDb = QSqlDatabase::addDatabase(u"QSQLITE"_s, FConnectionName);
    FDb.setDatabaseName(QDir(dataDir).filePath(u"talvik.db"_s));
    // Admin commands write from another process: every statement waits for them, within FBusyWait
    // and in our own loop, so that the wait has one bound.
    FDb.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=0"_s);
    if (!FDb.open())
        throw EStoreError(u"TStore"_s, FDb.lastError());
    // A read-only store creates no tables and seeds nothing, so it needs a store opened for
    // writing to have made them; query_only makes any write statement fail.
    if (access == TAccess::ReadOnly) {
        Run(u"Open"_s, u"PRAGMA query_only=ON"_s);
        return;
    }
    // SQLite keeps foreign_keys per connection, so it is set on every open; without it, answers
    // could name questions that do not exist.
    Run(u"Open"_s, u"PRAGMA journal_mode=WAL"_s);
    Run(u"Open"_s, u"PRAGMA synchronous=NORMAL"_s);
    Run(u"Open"_s, u"PRAGMA foreign_keys=ON"_s);
    // The schema must exist before EnsureQuestionTypes counts the rows of question_types.
    CreateSchema();
    EnsureQuestionTypes();
}

QList<TQuestionType> TStore::ReferenceTypes()
{
    QList<TQuestionType> types;
    for (const TReferenceClassification &c : ReferenceClassifications)
        types.append({c.Id, QString::fromUtf16(c.Name)});
    return types;
}

// A new store starts with the community's reference classifications.
void TStore::EnsureQuestionTypes()
{
    // Seeding happens only while the table is empty: once any type exists, the reference list is
    // never applied again, even when some of its ids are absent.
    QSqlQuery q = Run(u"EnsureQuestionTypes"_s, u"SELECT COUNT(*) FROM question_types"_s);
    if (q.next() && q.value(0).toInt() > 0)
        return;
    InTransaction([&] {
        for (const TQuestionType &type : ReferenceTypes())
            AddQuestionType(type);
    });
}

TStore::~TStore()
{
    FDb.close();
    // The handle is dropped before removeDatabase, because that call expects no QSqlDatabase
    // object still referring to the connection.
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnectionName);
}

QString TStore::Now()
{
    // Fixed-width fields from year down to second make these texts sort lexically in time order,
    // which the ORDER BY created in Questions relies on.
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

QSqlQuery TStore::Run(const QString &label, const QString &sql, QVariantList values)
{
    // A text nobody gave (a request without that field) is the empty text, never NULL.
    for (QVariant &value : values) {
        // A null QString would be bound as SQL NULL and would violate the NOT NULL text columns;
        // an empty but non-null text passes unchanged.
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            value = QString(u""_s);
    }
    return SqlStatement::Run(FDb, u"TStore."_s + label, sql, values, FBusyWait);
}

void TStore::CreateSchema()
{
    // IF NOT EXISTS turns each statement into a no-op on an existing store, so a column added to a
    // statement here does not reach an existing table. username and nickname are UNIQUE under
    // NOCASE, so two members cannot differ only by letter case.
    const QStringList statements = {
        u"CREATE TABLE IF NOT EXISTS members (id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE COLLATE NOCASE, "
        "nickname TEXT NOT NULL UNIQUE COLLATE NOCASE, pass_hash TEXT NOT NULL, email TEXT NOT NULL DEFAULT '', "
        "sex TEXT NOT NULL DEFAULT '', is_manage INTEGER NOT NULL DEFAULT 0, locked INTEGER NOT NULL DEFAULT 0, "
        "jifen INTEGER NOT NULL DEFAULT 0, created TEXT NOT NULL, last_login TEXT NOT NULL DEFAULT '', "
        "systemset TEXT NOT NULL DEFAULT '')"_s,
        u"CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"_s,
        u"CREATE TABLE IF NOT EXISTS question_types (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "sort INTEGER NOT NULL)"_s,
        u"CREATE TABLE IF NOT EXISTS questions (id INTEGER PRIMARY KEY AUTOINCREMENT, member_id INTEGER, "
        "nickname TEXT NOT NULL, type_id INTEGER NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL, "
        "marks INTEGER NOT NULL DEFAULT 0, recommended INTEGER NOT NULL DEFAULT 0, created TEXT NOT NULL)"_s,
        u"CREATE TABLE IF NOT EXISTS answers (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "question_id INTEGER NOT NULL REFERENCES questions(id), member_id INTEGER, nickname TEXT NOT NULL, "
        "content TEXT NOT NULL, reference TEXT NOT NULL DEFAULT '', created TEXT NOT NULL)"_s,
        u"CREATE INDEX IF NOT EXISTS ix_answers_question ON answers(question_id, id)"_s,
        u"CREATE TABLE IF NOT EXISTS shared_urls (id INTEGER PRIMARY KEY AUTOINCREMENT, nickname TEXT NOT NULL, "
        "title TEXT NOT NULL, url TEXT NOT NULL, type_id INTEGER NOT NULL, date TEXT NOT NULL, created TEXT NOT NULL)"_s,
        u"CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY AUTOINCREMENT, reporter TEXT NOT NULL, "
        "nickname TEXT NOT NULL, qqnum TEXT NOT NULL, reason TEXT NOT NULL, date TEXT NOT NULL, created TEXT NOT NULL)"_s,
        u"CREATE TABLE IF NOT EXISTS notices (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
        "content TEXT NOT NULL, created TEXT NOT NULL)"_s,
        u"CREATE TABLE IF NOT EXISTS file_requests (id INTEGER PRIMARY KEY AUTOINCREMENT, user TEXT NOT NULL, "
        "filename TEXT NOT NULL, filesize INTEGER NOT NULL, depict TEXT NOT NULL, type_id INTEGER NOT NULL, "
        "created TEXT NOT NULL)"_s,
        u"CREATE TABLE IF NOT EXISTS shared_files (id INTEGER PRIMARY KEY AUTOINCREMENT, user TEXT NOT NULL, "
        "filename TEXT NOT NULL, filesize INTEGER NOT NULL, created TEXT NOT NULL, UNIQUE(user, filename))"_s,
        u"CREATE TABLE IF NOT EXISTS password_requests (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "username TEXT NOT NULL, email TEXT NOT NULL, created TEXT NOT NULL)"_s,
    };
    for (const QString &statement : statements)
        Run(u"CreateSchema"_s, statement);
}

std::optional<TMember> TStore::FindMember(const QString &userName)
{
    // The username column's NOCASE collation applies to this comparison, so "Alice" finds the
    // member stored as "alice". No row gives nullopt.
    QSqlQuery q = Run(
        u"FindMember"_s,
        u"SELECT id, username, nickname, pass_hash, email, sex, is_manage, locked, jifen, created, "
        "last_login, systemset FROM members WHERE username = ?"_s,
        {userName});
    if (!q.next())
        return std::nullopt;
    return ReadMember(q);
}

std::optional<TMember> TStore::FindMemberById(qint64 id)
{
    // Finds the name and then reuses FindMember, so both lookups fill a member the same way. A row
    // deleted between the two reads yields nullopt.
    QSqlQuery q = Run(u"FindMemberById"_s, u"SELECT username FROM members WHERE id = ?"_s, {id});
    if (!q.next())
        return std::nullopt;
    return FindMember(q.value(0).toString());
}

bool TStore::NickNameTaken(const QString &nickName)
{
    // Compared under the column's NOCASE collation, so a nickname differing only in case counts as
    // taken.
    QSqlQuery q =
        Run(u"NickNameTaken"_s, u"SELECT 1 FROM members WHERE nickname = ?"_s, {nickName});
    return q.next();
}

qint64 TStore::AddMember(const TMember &m)
{
    // last_login and systemset take their '' defaults. A user name or nickname already present, in
    // any letter case, breaks the UNIQUE constraint and the insert fails.
    QSqlQuery q = Run(
        u"AddMember"_s,
        u"INSERT INTO members (username, nickname, pass_hash, email, sex, is_manage, locked, jifen, created) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {m.UserName, m.NickName, m.PassHash, m.Email, m.Sex, int(m.IsManage), int(m.Locked),
         m.JiFen, Now()});
    return q.lastInsertId().toLongLong();
}

bool TStore::SetPassHash(const QString &userName, const QString &passHash)
{
    // The name matches without regard to case; false means no member has that name, because no row
    // changed.
    return Run(u"SetPassHash"_s, u"UPDATE members SET pass_hash = ? WHERE username = ?"_s,
               {passHash, userName})
               .numRowsAffected()
           > 0;
}

bool TStore::SetLocked(const QString &userName, bool locked)
{
    return Run(u"SetLocked"_s, u"UPDATE members SET locked = ? WHERE username = ?"_s,
               {int(locked), userName})
               .numRowsAffected()
           > 0;
}

bool TStore::SetModerator(const QString &userName, bool isManage)
{
    return Run(u"SetModerator"_s, u"UPDATE members SET is_manage = ? WHERE username = ?"_s,
               {int(isManage), userName})
               .numRowsAffected()
           > 0;
}

void TStore::RecordLogin(qint64 memberId)
{
    // An unknown id changes no row and reports nothing.
    Run(u"RecordLogin"_s, u"UPDATE members SET last_login = ? WHERE id = ?"_s, {Now(), memberId});
}

void TStore::AddPoints(qint64 memberId, int points)
{
    // The sum is formed inside SQL, so no value is read back first; negative points subtract.
    Run(u"AddPoints"_s, u"UPDATE members SET jifen = jifen + ? WHERE id = ?"_s, {points, memberId});
}

QString TStore::Setting(const QString &key, const QString &fallback)
{
    QSqlQuery q = Run(u"Setting"_s, u"SELECT value FROM settings WHERE key = ?"_s, {key});
    // The fallback is returned only when the key is absent; a stored empty value comes back empty.
    return q.next() ? q.value(0).toString() : fallback;
}

void TStore::SetSetting(const QString &key, const QString &value)
{
    // Insert-or-update keyed on key, so setting a key twice keeps one row holding the latest
    // value.
    Run(u"SetSetting"_s,
        u"INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"_s,
        {key, value});
}

QList<TQuestionType> TStore::QuestionTypes()
{
    // Types added through AddQuestionType get increasing sort values, so this order follows
    // insertion; id breaks any ties.
    QSqlQuery q =
        Run(u"QuestionTypes"_s, u"SELECT id, name FROM question_types ORDER BY sort, id"_s);
    return ReadAll<TQuestionType>(q, [](const QSqlQuery &r) {
        return TQuestionType{r.value(0).toInt(), r.value(1).toString()};
    });
}

bool TStore::HasQuestionType(int id)
{
    return Run(u"HasQuestionType"_s, u"SELECT 1 FROM question_types WHERE id = ?"_s, {id}).next();
}

void TStore::AddQuestionType(const TQuestionType &type)
{
    // INSERT OR IGNORE keeps an existing id's name and sort. A new type goes after all others:
    // with sorts 1 to 5 the next one gets 6, and in an empty table it gets 1.
    Run(u"AddQuestionType"_s,
        u"INSERT OR IGNORE INTO question_types (id, name, sort) "
        "VALUES (?, ?, (SELECT COALESCE(MAX(sort), 0) + 1 FROM question_types))"_s,
        {type.Id, type.Name});
}

qint64 TStore::AddQuestion(TQuestion &question)
{
    // An empty Date becomes the current time. The new id is written back into the caller's struct,
    // and member_id stays NULL.
    if (question.Date.isEmpty())
        question.Date = Now();
    QSqlQuery q = Run(
        u"AddQuestion"_s,
        u"INSERT INTO questions (nickname, type_id, title, content, marks, recommended, created) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
        {question.NickName, question.TypeId, question.Title, question.Content, question.Marks,
         int(question.Recommended), question.Date});
    question.Id = q.lastInsertId().toLongLong();
    return question.Id;
}

std::optional<TQuestion> TStore::Question(qint64 id)
{
    // QuestionColumns ends with a space, so the WHERE clause can follow it directly.
    QSqlQuery q = Run(u"Question"_s, u"SELECT "_s + QuestionColumns + u"WHERE q.id = ?"_s, {id});
    if (!q.next())
        return std::nullopt;
    return ReadQuestion(q);
}

QList<TQuestion> TStore::Questions(bool recommendedOnly, int limit)
{
    // Newest first; id breaks ties between questions created in the same second. The limit is
    // bound as a parameter.
    QSqlQuery q = Run(u"Questions"_s,
                      u"SELECT "_s + QuestionColumns
                          + (recommendedOnly ? u"WHERE q.recommended <> 0 "_s : QString())
                          + u"ORDER BY q.created DESC, q.id DESC LIMIT ?"_s,
                      {limit});
    return ReadAll<TQuestion>(q, ReadQuestion);
}

QList<TQuestion> TStore::QuestionIndex()
{
    // Fills only id, type, title, nickname and date, leaving the other fields at their defaults,
    // with rows in id order.
    QSqlQuery q = Run(u"QuestionIndex"_s,
                      u"SELECT id, type_id, title, nickname, created FROM questions ORDER BY id"_s);
    return ReadAll<TQuestion>(q, [](const QSqlQuery &r) {
        TQuestion question;
        question.Id = r.value(0).toLongLong();
        question.TypeId = r.value(1).toInt();
        question.Title = r.value(2).toString();
        question.NickName = r.value(3).toString();
        question.Date = r.value(4).toString();
        return question;
    });
}

int TStore::QuestionCount()
{
    QSqlQuery q = Run(u"QuestionCount"_s, u"SELECT COUNT(*) FROM questions"_s);
    return q.next() ? q.value(0).toInt() : 0;
}

bool TStore::SetRecommended(qint64 id, bool recommended)
{
    return Run(u"SetRecommended"_s, u"UPDATE questions SET recommended = ? WHERE id = ?"_s,
               {int(recommended), id})
               .numRowsAffected()
           > 0;
}

qint64 TStore::AddAnswer(TAnswer &answer)
{
    if (answer.Date.isEmpty())
        answer.Date = Now();
    // Date and id are handled as in AddQuestion. With foreign keys on, a QuestionId that names no
    // question makes the insert fail.
    QSqlQuery q =
        Run(u"AddAnswer"_s,
            u"INSERT INTO answers (question_id, nickname, content, created) VALUES (?, ?, ?, ?)"_s,
            {answer.QuestionId, answer.NickName, answer.Content, answer.Date});
    answer.Id = q.lastInsertId().toLongLong();
    return answer.Id;
}

QList<TAnswer> TStore::Answers(qint64 questionId)
{
    QSqlQuery q = Run(
        u"Answers"_s,
        u"SELECT id, question_id, nickname, content, created FROM answers WHERE question_id = ? ORDER BY id"_s,
        {questionId});
    return ReadAll<TAnswer>(q, [](const QSqlQuery &r) {
        return TAnswer{r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2).toString(),
                       r.value(3).toString(), r.value(4).toString()};
    });
}

void TStore::AddSharedUrl(TSharedUrl &url)
{
    // The caller's date is kept alongside a created time set to now.
    url.Id =
        Run(u"AddSharedUrl"_s,
            u"INSERT INTO shared_urls (nickname, title, url, type_id, date, created) VALUES (?, ?, ?, ?, ?, ?)"_s,
            {url.NickName, url.Title, url.Url, url.TypeId, url.Date, Now()})
            .lastInsertId()
            .toLongLong();
}

QList<TSharedUrl> TStore::SharedUrls(int limit)
{
    // COALESCE gives an empty type name when the link's type id names no type.
    QSqlQuery q = Run(
        u"SharedUrls"_s,
        u"SELECT s.id, s.nickname, s.title, s.url, s.type_id, COALESCE(t.name, ''), s.created "
        "FROM shared_urls s LEFT JOIN question_types t ON t.id = s.type_id ORDER BY s.id DESC LIMIT ?"_s,
        {limit});
    return ReadAll<TSharedUrl>(q, [](const QSqlQuery &r) {
        return TSharedUrl{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(),
                          r.value(3).toString(),   r.value(4).toInt(),    r.value(5).toString(),
                          r.value(6).toString()};
    });
}

void TStore::AddReport(TReport &report)
{
    // The caller's date is kept alongside a created time set to now.
    report.Id =
        Run(u"AddReport"_s,
            u"INSERT INTO reports (reporter, nickname, qqnum, reason, date, created) VALUES (?, ?, ?, ?, ?, ?)"_s,
            {report.Reporter, report.NickName, report.QQNum, report.Reason, report.Date, Now()})
            .lastInsertId()
            .toLongLong();
}

QList<TReport> TStore::Reports(int limit)
{
    QSqlQuery q = Run(
        u"Reports"_s,
        u"SELECT id, reporter, nickname, qqnum, reason, date FROM reports ORDER BY id DESC LIMIT ?"_s,
        {limit});
    return ReadAll<TReport>(q, [](const QSqlQuery &r) {
        return TReport{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(),
                       r.value(3).toString(),   r.value(4).toString(), r.value(5).toString()};
    });
}

qint64 TStore::AddNotice(const QString &title, const QString &content)
{
    return Run(u"AddNotice"_s, u"INSERT INTO notices (title, content, created) VALUES (?, ?, ?)"_s,
               {title, content, Now()})
        .lastInsertId()
        .toLongLong();
}

namespace {
TNotice ReadNotice(const QSqlQuery &r)
{
    return TNotice{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(),
                   r.value(3).toString()};
}
} // namespace

QList<TNotice> TStore::Notices(int limit)
{
    QSqlQuery q =
        Run(u"Notices"_s,
            u"SELECT id, title, content, created FROM notices ORDER BY id DESC LIMIT ?"_s, {limit});
    return ReadAll<TNotice>(q, ReadNotice);
}

// Only notices with a larger id, oldest first: given 5 when notices 1 to 8 exist, it returns 6, 7
// and 8.
QList<TNotice> TStore::NoticesAfter(qint64 id)
{
    QSqlQuery q =
        Run(u"NoticesAfter"_s,
            u"SELECT id, title, content, created FROM notices WHERE id > ? ORDER BY id"_s, {id});
    return ReadAll<TNotice>(q, ReadNotice);
}

qint64 TStore::LastNoticeId()
{
    // An empty table gives 0, which is below every AUTOINCREMENT id, so NoticesAfter(0) returns
    // every notice.
    QSqlQuery q = Run(u"LastNoticeId"_s, u"SELECT COALESCE(MAX(id), 0) FROM notices"_s);
    return q.next() ? q.value(0).toLongLong() : 0;
}

void TStore::AddFileRequest(const QString &user, const QString &fileName, qint64 size,
                            const QString &depict, int typeId)
{
    Run(u"AddFileRequest"_s,
        u"INSERT INTO file_requests (user, filename, filesize, depict, type_id, created) VALUES (?, ?, ?, ?, ?, ?)"_s,
        {user, fileName, size, depict, typeId, Now()});
}

void TStore::AddSharedFile(const QString &user, const QString &fileName, qint64 size)
{
    // One row per user and file name: sending the same name again updates its size and time and
    // keeps its id.
    Run(u"AddSharedFile"_s,
        u"INSERT INTO shared_files (user, filename, filesize, created) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(user, filename) DO UPDATE SET filesize = excluded.filesize, created = excluded.created"_s,
        {user, fileName, size, Now()});
}

namespace {
// The description comes from the newest file request with the same file name and the same user,
// compared without regard to case. A file with no such request gets ''.
const QString SharedFileColumns =
    u"SELECT f.id, f.user, f.filename, f.filesize, COALESCE((SELECT r.depict FROM file_requests r "
    "WHERE r.filename = f.filename AND r.user = f.user COLLATE NOCASE ORDER BY r.id DESC LIMIT 1), ''), f.created FROM shared_files f "_s;

TSharedFile ReadSharedFile(const QSqlQuery &r)
{
    // The fifth column is that description, read into the struct's fifth field.
    return TSharedFile{r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(),
                       r.value(3).toLongLong(), r.value(4).toString(), r.value(5).toString()};
}
} // namespace

QList<TSharedFile> TStore::SharedFiles(int limit)
{
    QSqlQuery q =
        Run(u"SharedFiles"_s, SharedFileColumns + u"ORDER BY f.id DESC LIMIT ?"_s, {limit});
    return ReadAll<TSharedFile>(q, ReadSharedFile);
}

std::optional<TSharedFile> TStore::SharedFile(qint64 id)
{
    QSqlQuery q = Run(u"SharedFile"_s, SharedFileColumns + u"WHERE f.id = ?"_s, {id});
    if (!q.next())
        return std::nullopt;
    return ReadSharedFile(q);
}

void TStore::AddPasswordRequest(const QString &userName, const QString &email)
{
    // Each call adds a row; repeated requests for one user are not merged.
    Run(u"AddPasswordRequest"_s,
        u"INSERT INTO password_requests (username, email, created) VALUES (?, ?, ?)"_s,
        {userName, email, Now()});
}

QList<TPasswordRequest> TStore::PasswordRequests()
{
    // Oldest first, in the order the requests arrived.
    QSqlQuery q = Run(u"PasswordRequests"_s,
                      u"SELECT username, email, created FROM password_requests ORDER BY id"_s);
    return ReadAll<TPasswordRequest>(q, [](const QSqlQuery &r) {
        return TPasswordRequest{r.value(0).toString(), r.value(1).toString(),
                                r.value(2).toString()};
    });
}
