/*
 * Builds and inspects the question database file for the tests. Each call opens its own SQLite
 * connection under a fixed name through WithDatabase, does its work and removes the connection
 * again. No handle outlives the call, so the code under test can replace or lock the file between
 * calls. The constructor redirects the program directory to a temporary folder and writes a link
 * file naming Data/DataFile.dat with the SQLite provider. The destructor clears the redirection.
 */
#include "QuestionDataFixture.h"

#include "base/LogUnit.h"
#include "data/QuestionDataSchema.h"
#include "data/QuestionDataStatements.h"
#include "platform/core/ProgramDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString FixtureConnection = u"QuestionDataFixture"_s;

// A false result from prepare or exec becomes an exception carrying the driver's error text, so a
// broken fixture stops the test.
void Check(bool ok, const QSqlQuery &query)
{
    if (!ok)
        throw std::runtime_error(query.lastError().text().toStdString());
}

// Rows are inserted in the vector's order inside one transaction and reach the file in a single
// commit.
void Fill(QSqlDatabase &db, TFixtureLayout layout, const std::vector<TFixtureQuestion> &questions)
{
    QuestionDataSchema::CreateTables(db);
    db.transaction();
    QSqlQuery insert(db);
    Check(insert.prepare(QuestionDataStatements::Insert()), insert);
    for (const TFixtureQuestion &q : questions) {
        const QVariantList values = {q.Title, q.TypeId, q.URL, q.User, q.Date, 1, q.QuestionID};
        for (int i = 0; i < values.size(); ++i)
            insert.bindValue(u':' + QChar(u'a' + i), values[i]);
        Check(insert.exec(), insert);
    }
    db.commit();
    if (layout == TFixtureLayout::Published)
        QuestionDataSchema::Create(
            db); // the title index and counts filled from the rows already there
}

// Runs the body on the file under a connection of its own, gone again afterwards.
template <typename Body>
void WithDatabase(const QString &file, Body &&body)
{
    {
        // The enclosing scope destroys this handle before removeDatabase, which Qt needs in order
        // to drop a connection that is no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, FixtureConnection);
        db.setDatabaseName(file);
        if (!db.open())
            throw std::runtime_error("cannot open the fixture database");
        QuestionDataSchema::Exec(db,
                                 u"PRAGMA synchronous = OFF"_s); // a fixture needs no durability
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(FixtureConnection);
}

} // namespace

TQuestionDataFixture::TQuestionDataFixture()
{
    ProgramDir::SetOverride(FDir.path());
    QDir(FDir.path()).mkpath(u"Data"_s);
    WriteLink("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
              "Provider=SQLite;Data Source=Data/DataFile.dat\r\n");
}

TQuestionDataFixture::~TQuestionDataFixture()
{
    ProgramDir::SetOverride(QString());
}

QString TQuestionDataFixture::TypeName(int typeId)
{
    return ReferenceClassificationName(typeId);
}

void TQuestionDataFixture::Build(TFixtureLayout layout,
                                 const std::vector<TFixtureQuestion> &questions) const
{
    BuildAt(DataFile(), layout, questions);
}

void TQuestionDataFixture::BuildAt(const QString &file, TFixtureLayout layout,
                                   const std::vector<TFixtureQuestion> &questions) const
{
    // Removing the old file first means every build starts from an empty database.
    QFile::remove(file);
    WithDatabase(file, [&](QSqlDatabase &db) { Fill(db, layout, questions); });
}

void TQuestionDataFixture::Exec(const QString &statement) const
{
    WithDatabase(DataFile(), [&](QSqlDatabase &db) { QuestionDataSchema::Exec(db, statement); });
}

QVariant TQuestionDataFixture::Value(const QString &statement) const
{
    QVariant value;
    WithDatabase(DataFile(), [&](QSqlDatabase &db) {
        QSqlQuery query = SqlStatement::Run(db, u"fixture"_s, statement);
        // With no row the result stays an invalid QVariant, which toInt reads as 0.
        if (query.next())
            value = query.value(0);
    });
    return value;
}

QStringList TQuestionDataFixture::Column(const QString &statement, const QVariantMap &values) const
{
    QStringList column;
    WithDatabase(DataFile(), [&](QSqlDatabase &db) {
        QSqlQuery query = SqlStatement::Run(db, u"fixture"_s, statement, values);
        while (query.next())
            column << query.value(0).toString();
    });
    return column;
}

void TQuestionDataFixture::WriteLink(const QByteArray &content) const
{
    QFile link(Dir() + u"QuestionData.udl"_s);
    // A short write counts as failure, as does a failed open.
    if (!link.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || link.write(content) != content.size())
        throw std::runtime_error("cannot write the link file");
}

void TQuestionDataFixture::RemoveLink() const
{
    QFile::remove(Dir() + u"QuestionData.udl"_s);
}

QStringList TQuestionDataFixture::LogLabels() const
{
    QFile log(LogFileName());
    QStringList labels;
    if (!log.open(QIODevice::ReadOnly))
        return labels;
    // Lines are split on LF only. The CR left at each end doesn't matter because the pattern is
    // anchored at the start. Timestamp lines don't match, so only entry labels are collected.
    static const QRegularExpression labelLine(u"^\\[([^\\]]*)\\]:"_s);
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QRegularExpressionMatch match = labelLine.match(QString::fromLatin1(line));
        if (match.hasMatch())
            labels << match.captured(1);
    }
    return labels;
}
