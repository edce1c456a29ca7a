#pragma once

#include "data/ReferenceClassifications.h"
#include "platform/core/SqlStatement.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// The layout of the question database file: the server publishes it, the client reads it and adds
// the questions the server announces. Every listing orders by date, newest first, then by
// identifier, so the indexes below serve the whole listing, filter and order alike. Two more
// structures are kept in step with T_LocalQuestion by triggers: an FTS5 trigram index over F_Title
// for the title search, and the row counts of the listings (all rows "*", one member's
// "u" || quote(F_User), one classification's "t" || quote(F_TypeId)), so that a count reads one row
// instead of a whole index. A third, the page anchors, lets a deep page start from the nearest
// anchor instead of stepping over every row before it: every PageStride rows of each listing long
// enough, that row's F_Date and F_Id, and in F_Position the number of the listing's rows before
// it, which the triggers keep true as rows come and go. The client checks for each, so a file
// with the two tables alone still lists and searches correctly.
namespace QuestionDataSchema {

constexpr int PageStride = 5000;

inline QString TitleIndexTable()
{
    return QStringLiteral("T_LocalQuestionTitle");
}

inline QString CountTable()
{
    return QStringLiteral("T_LocalQuestionCount");
}

inline QString PageTable()
{
    return QStringLiteral("T_LocalQuestionPage");
}

// The twelve reference classifications, identifiers 54 to 65 in this order: what a new file's
// T_QuestionType holds.

inline QStringList TableStatements()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS T_QuestionType ("
                       "F_QTypeID INTEGER PRIMARY KEY, F_QTypeName TEXT NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS T_LocalQuestion ("
            "F_Id INTEGER PRIMARY KEY AUTOINCREMENT, F_Title TEXT, F_TypeId INTEGER, F_URL TEXT, "
            "F_User TEXT, F_Date TEXT, F_IsPost INTEGER, F_QuestionID INTEGER)"),
    };
}

// The trigger statement that counts a row in (sign "+") or out of (sign "-") the positions of the
// anchors it comes before in each of its listings. A row without a date comes after every anchor.
inline QString ShiftAnchors(const QString &row, const QString &sign)
{
    return QStringLiteral("UPDATE T_LocalQuestionPage SET F_Position = F_Position %2 1 "
                          "WHERE F_Key IN ('*', 'u' || quote(%1.F_User), 't' || quote(%1.F_TypeId)) "
                          "AND (F_Date, F_Id) < (%1.F_Date, %1.F_Id); ")
        .arg(row, sign);
}

inline QStringList IndexStatements()
{
    return {
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS IX_LocalQuestion_Date ON T_LocalQuestion(F_Date DESC, F_Id DESC)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS IX_LocalQuestion_User ON T_LocalQuestion(F_User, F_Date DESC, F_Id DESC)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS IX_LocalQuestion_Type ON T_LocalQuestion(F_TypeId, F_Date DESC, F_Id DESC)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS IX_QuestionType_Name ON T_QuestionType(F_QTypeName)"),
        QStringLiteral(
            "CREATE VIRTUAL TABLE IF NOT EXISTS T_LocalQuestionTitle USING fts5("
            "F_Title, content='T_LocalQuestion', content_rowid='F_Id', tokenize='trigram')"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS TR_LocalQuestion_TitleInsert AFTER INSERT ON T_LocalQuestion BEGIN "
            "INSERT INTO T_LocalQuestionTitle(rowid, F_Title) VALUES (new.F_Id, new.F_Title); END"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS TR_LocalQuestion_TitleDelete AFTER DELETE ON T_LocalQuestion BEGIN "
            "INSERT INTO T_LocalQuestionTitle(T_LocalQuestionTitle, rowid, F_Title) "
            "VALUES ('delete', old.F_Id, old.F_Title); END"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS TR_LocalQuestion_TitleUpdate AFTER UPDATE OF F_Title ON T_LocalQuestion BEGIN "
            "INSERT INTO T_LocalQuestionTitle(T_LocalQuestionTitle, rowid, F_Title) "
            "VALUES ('delete', old.F_Id, old.F_Title); "
            "INSERT INTO T_LocalQuestionTitle(rowid, F_Title) VALUES (new.F_Id, new.F_Title); END"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS T_LocalQuestionCount ("
                       "F_Key TEXT PRIMARY KEY, F_Count INTEGER NOT NULL) WITHOUT ROWID"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS TR_LocalQuestion_CountInsert AFTER INSERT ON T_LocalQuestion BEGIN "
            "INSERT INTO T_LocalQuestionCount(F_Key, F_Count) "
            "VALUES ('*', 1), ('u' || quote(new.F_User), 1), ('t' || quote(new.F_TypeId), 1) "
            "ON CONFLICT(F_Key) DO UPDATE SET F_Count = F_Count + 1; END"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS TR_LocalQuestion_CountDelete AFTER DELETE ON T_LocalQuestion BEGIN "
            "UPDATE T_LocalQuestionCount SET F_Count = F_Count - 1 "
            "WHERE F_Key IN ('*', 'u' || quote(old.F_User), 't' || quote(old.F_TypeId)); END"),
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS TR_LocalQuestion_CountUpdate AFTER UPDATE OF F_User, F_TypeId "
            "ON T_LocalQuestion BEGIN "
            "UPDATE T_LocalQuestionCount SET F_Count = F_Count - 1 "
            "WHERE F_Key IN ('u' || quote(old.F_User), 't' || quote(old.F_TypeId)); "
            "INSERT INTO T_LocalQuestionCount(F_Key, F_Count) "
            "VALUES ('u' || quote(new.F_User), 1), ('t' || quote(new.F_TypeId), 1) "
            "ON CONFLICT(F_Key) DO UPDATE SET F_Count = F_Count + 1; END"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS T_LocalQuestionPage (F_Key TEXT NOT NULL, "
                       "F_Date TEXT NOT NULL, F_Id INTEGER NOT NULL, F_Position INTEGER NOT NULL, "
                       "PRIMARY KEY (F_Key, F_Date, F_Id)) WITHOUT ROWID"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS TR_LocalQuestion_PageInsert AFTER INSERT ON "
                       "T_LocalQuestion BEGIN %1END")
            .arg(ShiftAnchors(QStringLiteral("new"), QStringLiteral("+"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS TR_LocalQuestion_PageDelete AFTER DELETE ON "
                       "T_LocalQuestion BEGIN %1END")
            .arg(ShiftAnchors(QStringLiteral("old"), QStringLiteral("-"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS TR_LocalQuestion_PageUpdate AFTER UPDATE OF "
                       "F_Date, F_User, F_TypeId ON T_LocalQuestion BEGIN %1%2END")
            .arg(ShiftAnchors(QStringLiteral("old"), QStringLiteral("-")),
                 ShiftAnchors(QStringLiteral("new"), QStringLiteral("+"))),
    };
}

// Sets the page anchors afresh from the rows in the table, one every stride rows.
inline QStringList PageAnchorStatements(int stride = PageStride)
{
    // Only the listings long enough to have an anchor are walked.
    const QString anchors = QStringLiteral(
        "INSERT INTO T_LocalQuestionPage(F_Key, F_Date, F_Id, F_Position) "
        "SELECT F_Key, F_Date, F_Id, F_Position FROM (SELECT %1 AS F_Key, F_Date, F_Id, "
        "row_number() OVER (PARTITION BY %2 ORDER BY F_Date DESC, F_Id DESC) - 1 AS F_Position "
        "FROM T_LocalQuestion WHERE %2 IN (SELECT %2 FROM T_LocalQuestion GROUP BY %2 "
        "HAVING count(*) > %3)) "
        "WHERE F_Position > 0 AND F_Position % %3 = 0 AND typeof(F_Date) = 'text'");
    const QString every = QString::number(stride);
    return {QStringLiteral("DELETE FROM T_LocalQuestionPage"),
            anchors.arg(QStringLiteral("'*'"), QStringLiteral("'*'"), every),
            anchors.arg(QStringLiteral("'u' || quote(F_User)"), QStringLiteral("F_User"), every),
            anchors.arg(QStringLiteral("'t' || quote(F_TypeId)"), QStringLiteral("F_TypeId"),
                        every)};
}

inline QStringList Statements()
{
    return TableStatements() + IndexStatements();
}

inline QString Label()
{
    return QStringLiteral("question database layout");
}

inline void Exec(QSqlDatabase &db, const QString &statement)
{
    SqlStatement::Run(db, Label(), statement);
}

// False also when the file cannot be read: a missing table and an unreadable one serve alike.
inline bool HasTable(QSqlDatabase &db, const QString &name)
{
    try {
        return SqlStatement::Run(
                   db, Label(),
                   QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                   {name})
            .next();
    } catch (const ESqlError &) {
        return false;
    }
}

// Adds the reference classifications that T_QuestionType lacks.
inline void AddReferenceTypes(QSqlDatabase &db)
{
    QSqlQuery insert = SqlStatement::Prepare(
        db, Label(),
        QStringLiteral(
            "INSERT OR IGNORE INTO T_QuestionType(F_QTypeID, F_QTypeName) VALUES (?, ?)"));
    for (const TReferenceClassification &type : ReferenceClassifications) {
        insert.addBindValue(type.Id);
        insert.addBindValue(QString::fromUtf16(type.Name));
        SqlStatement::Exec(insert, Label());
    }
}

// The two tables, with the reference classifications: a file every listing reads correctly.
inline void CreateTables(QSqlDatabase &db)
{
    for (const QString &statement : TableStatements())
        Exec(db, statement);
    AddReferenceTypes(db);
}

// Sets the page anchors afresh, once the rows of a new file are written: the triggers only keep
// the anchors there are.
inline void AnchorPages(QSqlDatabase &db)
{
    for (const QString &statement : PageAnchorStatements())
        Exec(db, statement);
}

// Creates whatever of the layout is missing; a title index, count table or page anchors created
// here are filled from the rows already in the table. Throws ESqlError when a statement fails.
inline void Create(QSqlDatabase &db)
{
    const bool titleIndexExisted = HasTable(db, TitleIndexTable());
    const bool countsExisted = HasTable(db, CountTable());
    const bool pagesExisted = HasTable(db, PageTable());
    for (const QString &statement : Statements())
        Exec(db, statement);
    if (!pagesExisted)
        AnchorPages(db);
    if (!titleIndexExisted)
        Exec(db, QStringLiteral(
                     "INSERT INTO T_LocalQuestionTitle(T_LocalQuestionTitle) VALUES ('rebuild')"));
    if (!countsExisted)
        Exec(
            db,
            QStringLiteral(
                "INSERT INTO T_LocalQuestionCount(F_Key, F_Count) "
                "SELECT '*', count(*) FROM T_LocalQuestion "
                "UNION ALL SELECT 'u' || quote(F_User), count(*) FROM T_LocalQuestion GROUP BY F_User "
                "UNION ALL SELECT 't' || quote(F_TypeId), count(*) FROM T_LocalQuestion GROUP BY F_TypeId"));
}

} // namespace QuestionDataSchema
