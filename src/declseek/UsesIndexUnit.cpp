/*
 * Keeps a SQLite index of Pascal unit texts, one T_Uses row per unit, and answers which units
 * declare a type, function or procedure of a given name. Texts are trimmed to the parts a search
 * pattern can match, with a line's canonical form added when normalised spacing or dropped generic
 * parameters reveal one more declaration. T_UsesDecl holds the names found in each row and
 * T_UsesPending the rows not yet scanned; triggers queue rows on insert and update, and the
 * declaration writer dequeues them. Search reads the name table only while nothing is pending and
 * otherwise scans with LIKE.
 */
#include "declseek/UsesIndexUnit.h"

#include "platform/core/AnsiCodePage.h"
#include "platform/core/SqlStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QVariant>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>

using namespace Qt::StringLiterals;

namespace UsesIndex {
namespace {

// Declaration kinds in T_UsesDecl; they are the search types' own numbers.
constexpr int ClassKind = int(TSearchType::ClassOrRecord);
constexpr int FunctionKind = int(TSearchType::Function);
constexpr int ProcedureKind = int(TSearchType::Procedure);

using TDeclarations = std::array<QSet<QString>, 4>; // names by kind

// Marked noreturn, so AsIndexError's catch needs no value of the body's type.
[[noreturn]] void Fail(const QString &message)
{
    throw EUsesIndexError(message.toStdString());
}

// LIKE and lower() of SQLite fold A-Z only; so does everything here.
QString AsciiLower(QStringView text)
{
    // Stored names and looked-up keywords both pass through this fold, so "TFoo" and "tfoo" meet
    // while "Ä" and "ä" stay apart, as under LIKE.
    QString lower = text.toString();
    for (QChar &c : lower)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return lower;
}

// Whether text equals word (lower case) with A-Z folded.
bool EqualsFolded(QStringView text, QLatin1StringView word)
{
    if (text.size() != word.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

bool PrecededBy(QStringView text, qsizetype pos, QLatin1StringView word)
{
    // False when word would have to start before the text, e.g. at pos 3 for "function ".
    return pos >= word.size() && EqualsFolded(text.sliced(pos - word.size(), word.size()), word);
}

void AddRoutineNames(QStringView run, QSet<QString> &names)
{
    // Every prefix that ends before a "(" is a keyword the pattern could match: the run "Foo(a(b"
    // gives "foo" and "foo(a"; index 0 is skipped, as an empty keyword is never looked up by name.
    for (qsizetype i = 1; i < run.size(); ++i)
        if (run[i] == u'(')
            names.insert(AsciiLower(run.first(i)));
}

// For a keyword K without blanks, " K = " occurs in a text exactly where a maximal run of
// non-blank characters equal to K has a blank before it and " = " after it; "function K("
// exactly where "function " is followed by a run that starts with K and a "(". So collecting
// those runs answers the three patterns for every such keyword.
TDeclarations FindDeclarations(QStringView text)
{
    // LIKE sees a text only up to its first NUL character.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text = text.first(nul);
    TDeclarations found;
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        // Only the space character separates runs, as in the patterns, so a tab belongs to a run.
        if (text[start] == u' ') {
            ++start;
            continue;
        }
        qsizetype end = start + 1;
        while (end < n && text[end] != u' ')
            ++end;
        const QStringView run = text.sliced(start, end - start);
        // start > 0 means a blank precedes the run, as " K = " needs; a run at the very start of
        // the text has none.
        if (start > 0 && text.sliced(end).startsWith(u" = "))
            found[ClassKind].insert(AsciiLower(run));
        if (PrecededBy(text, start, "function "_L1))
            AddRoutineNames(run, found[FunctionKind]);
        if (PrecededBy(text, start, "procedure "_L1))
            AddRoutineNames(run, found[ProcedureKind]);
        start = end;
    }
    return found;
}

QString EscapeLike(QString text)
{
    // Backslash first, so the escapes then added for % and _ are not doubled.
    text.replace(u'\\', u"\\\\"_s);
    text.replace(u'%', u"\\%"_s);
    text.replace(u'_', u"\\_"_s);
    return text;
}

const QString Label = u"Uses index"_s;

QSqlQuery Prepare(QSqlDatabase &db, const QString &statement)
{
    return SqlStatement::Prepare(db, Label, statement);
}

void Exec(QSqlQuery &query)
{
    SqlStatement::Exec(query, Label);
}

void Exec(QSqlDatabase &db, const QString &statement)
{
    SqlStatement::Run(db, Label, statement);
}

QStringList FirstColumn(QSqlQuery &query)
{
    Exec(query);
    QStringList rows;
    while (query.next())
        rows.append(query.value(0).toString());
    return rows;
}

// Callers of the index know one error type: a statement's failure becomes it here.
template <typename Body>
auto AsIndexError(Body &&body) -> decltype(body())
{
    // Fail always throws, so a caller of the index sees EUsesIndexError for an SQL failure as for
    // any other.
    try {
        return body();
    } catch (const ESqlError &error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

// Writes one unit's declaration names and takes the unit off the pending list.
class TDeclarationWriter {
public:
    // Both statements are prepared once and reused for every unit; OR IGNORE skips a name already
    // stored for that unit and kind, the table's key.
    explicit TDeclarationWriter(QSqlDatabase &db)
        : FInsert(
            Prepare(db, u"INSERT OR IGNORE INTO T_UsesDecl(Name, Kind, UnitId) VALUES(?, ?, ?)"_s)),
          FDone(Prepare(db, u"DELETE FROM T_UsesPending WHERE UnitId = ?"_s))
    {}

    void Store(qint64 unitId, QStringView text)
    {
        // The pending entry is removed even when no name is found, so an empty text is not scanned
        // again.
        const TDeclarations declarations = FindDeclarations(text);
        for (int kind = ClassKind; kind <= ProcedureKind; ++kind) {
            for (const QString &name : declarations[kind]) {
                FInsert.bindValue(0, name);
                FInsert.bindValue(1, kind);
                FInsert.bindValue(2, unitId);
                Exec(FInsert);
            }
        }
        FDone.bindValue(0, unitId);
        Exec(FDone);
    }

private:
    QSqlQuery FInsert;
    QSqlQuery FDone;
};

// Calls Line with each line of text, without its end (CR LF, CR or LF).
template <typename Body>
void ForEachLine(QStringView text, Body &&Line)
{
    // "a\r\nb" gives "a" and "b"; "a\n\nb" also gives the empty line between them; a final line
    // end adds no empty line, and an empty text gives no call.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        Line(text.sliced(i, end - i));
        i = (end + 1 < n && text[end] == u'\r' && text[end + 1] == u'\n') ? end + 2 : end + 1;
    }
}

// Where a routine's keyword ("function " or "procedure ", A-Z folded) first stands in text.
qsizetype RoutineKeyword(QStringView text)
{
    // ORing with 0x20 lowers an ASCII letter as a cheap first filter; PrecededBy(text, i + 9, …)
    // then compares the nine characters starting at i.
    for (qsizetype i = 0; i + 9 <= text.size(); ++i) {
        const char16_t c = text[i].unicode() | 0x20;
        if ((c == u'f' && PrecededBy(text, i + 9, "function "_L1))
            || (c == u'p' && i + 10 <= text.size() && PrecededBy(text, i + 10, "procedure "_L1)))
            return i;
    }
    return -1;
}

bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
           || u == u'_' || (u >= 0x80 && c.isLetterOrNumber());
}

// The ">" that closes the generic parameters opening at open ("<TKey, TValue>", "<T: class>")
// when a declaration's "=" or "(" follows them; else -1.
qsizetype GenericParametersEnd(QStringView line, qsizetype open)
{
    // depth counts nested angles, so "<TKey, TList<T>>" closes at its outer ">"; only word
    // characters, blanks, commas, dots and colons may stand inside, so "a<b)" is no generic.
    int depth = 0;
    for (qsizetype i = open; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'<') {
            ++depth;
        } else if (c == u'>') {
            if (--depth > 0)
                continue;
            qsizetype next = i + 1;
            while (next < line.size() && line[next].unicode() <= 0x20)
                ++next;
            return next < line.size() && (line[next] == u'=' || line[next] == u'(') ? i : -1;
        } else if (!IsWordChar(c) && c.unicode() > 0x20 && c != u',' && c != u'.' && c != u':') {
            return -1;
        }
    }
    return -1;
}

QChar LastNonBlank(const QString &text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (text[i].unicode() > 0x20)
            return text[i];
    return {};
}

// The part of a line a search can match, or an empty view.
QStringView SearchablePart(QStringView line)
{
    // The scan runs from the end and stops once both are found; an "=" counts only with a blank on
    // each side, so ":=" or "a <= b" never does.
    qsizetype equals = 0; // the end of the last " = "
    qsizetype paren = 0;  // the end of the last "("
    for (qsizetype i = line.size() - 1; i >= 0 && (!equals || !paren); --i) {
        const QChar c = line[i];
        if (c == u'(' && !paren)
            paren = i + 1;
        else if (c == u'=' && !equals && i >= 1 && i + 1 < line.size() && line[i - 1] == u' '
                 && line[i + 1] == u' ')
            equals = i + 2;
    }
    // The prefix through "(" is kept only for a routine heading: "function Bar(x: Integer)" gives
    // "function Bar(", but "  TFoo = class(TObject)" gives "  TFoo = ". With neither found both
    // ends are 0 and the view is empty.
    if (paren > equals && RoutineKeyword(line.first(paren - 1)) >= 0)
        return line.first(paren);
    return line.first(equals);
}

// Whether the canonical form of a line declares a name the line itself does not.
bool DeclaresMore(QStringView canonical, QStringView line)
{
    qsizetype indent = 0;
    while (indent < line.size() && line[indent].unicode() <= 0x20)
        ++indent;
    // Only the indentation differs, and its last blank stands where the canonical one does.
    if (indent > 0 && line[indent - 1] == u' ' && canonical.sliced(1) == line.sliced(indent))
        return false;
    // Otherwise each form's names are compared kind by kind: "  TList<T> = " yields "tlist<t>"
    // while its canonical " TList = " yields "tlist", a name the line alone would not match.
    const TDeclarations more = FindDeclarations(canonical);
    const TDeclarations known = FindDeclarations(line);
    for (int kind = ClassKind; kind <= ProcedureKind; ++kind)
        if (!known[kind].contains(more[kind]))
            return true;
    return false;
}

QString JoinLines(const QString &text)
{
    QString joined;
    joined.reserve(text.size() + text.size() / 16 + 2);
    // Every line end becomes CR LF, the last line's included, so stored texts end lines the same
    // way whatever the file used.
    ForEachLine(text, [&joined](QStringView line) {
        joined += line;
        joined += u"\r\n";
    });
    return joined;
}

} // namespace

QString CanonicalLine(QStringView Line)
{
    QString out = u" "_s; // the blank " K = " wants, also before a tab or at a line's start
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line[i];
        // Each run of blanks and control characters becomes one blank.
        if (c.unicode() <= 0x20) {
            if (out.back().unicode() > 0x20)
                out += u' ';
            continue;
        }
        // A blank between a word and "(" is dropped: "Foo (x)" becomes " Foo(x)".
        if (c == u'(' && out.size() >= 2 && out.back() == u' ' && IsWordChar(out[out.size() - 2])) {
            out.chop(1);
        } else if (c == u'<' && IsWordChar(out.back())) {
            // Generic parameters before a declaration's "=" or "(" are skipped: "TList<T> = class"
            // becomes " TList = class".
            if (const qsizetype end = GenericParametersEnd(Line, i); end > 0) {
                i = end;
                continue;
            }
        } else if (c == u'=' && IsWordChar(LastNonBlank(out))) {
            // An "=" after a word gets exactly one blank on each side: "TFoo=class" becomes " TFoo
            // = class"; ":=" is left alone, as ":" is no word character.
            while (out.back() == u' ')
                out.chop(1);
            out += u" = "_s;
            while (i + 1 < Line.size() && Line[i + 1].unicode() <= 0x20)
                ++i;
            continue;
        }
        out += c;
    }
    return out;
}

QString IndexedText(QStringView Text, bool WholeLines)
{
    // Cut at the first NUL as FindDeclarations cuts, so a stored text and the names taken from it
    // agree.
    if (const qsizetype nul = Text.indexOf(QChar(0)); nul >= 0)
        Text = Text.first(nul);
    QString kept;
    ForEachLine(Text, [&kept, WholeLines](QStringView line) {
        // Every match ends with "=" or "("; most lines hold neither.
        const bool matchable = line.contains(u'=') || line.contains(u'(');
        // With WholeLines every line is kept as is; otherwise a line with "=" or "(" keeps only
        // its searchable prefix, and a line with neither is dropped.
        const QStringView part =
            WholeLines ? line : (matchable ? SearchablePart(line) : QStringView());
        if (WholeLines || !part.isEmpty()) {
            kept += part;
            kept += u"\r\n";
        }
        if (!matchable)
            return;
        // The canonical form is stored as a further line only when it declares a name the line
        // does not, so " TList = " also finds "TList<T> = class".
        const QString canonical = CanonicalLine(line);
        const QStringView extra = SearchablePart(canonical);
        if (!extra.isEmpty() && DeclaresMore(extra, SearchablePart(line))) {
            kept += WholeLines ? QStringView(canonical) : extra;
            kept += u"\r\n";
        }
    });
    return kept;
}

QStringList Patterns(TSearchType Type, const QString &KeyWord)
{
    switch (Type) {
    case TSearchType::ClassOrRecord:
        return {u" "_s + KeyWord + u" = "_s};
    case TSearchType::Function:
        return {u"function "_s + KeyWord + u"("_s};
    case TSearchType::Procedure:
        return {u"procedure "_s + KeyWord + u"("_s};
    case TSearchType::All:
        break;
    }
    return {u" "_s + KeyWord + u" = "_s, u"function "_s + KeyWord + u"("_s,
            u"procedure "_s + KeyWord + u"("_s};
}

bool CanUseDeclarations(QSqlDatabase &Db, const QString &KeyWord)
{
    // An empty keyword would match every prefix, and one with a blank or NUL can never equal a
    // stored run; these go to the scan, as do indexes without the tables or with units still
    // pending.
    if (KeyWord.isEmpty() || KeyWord.contains(u' ') || KeyWord.contains(QChar(0)))
        return false;
    const QStringList tables = Db.tables();
    if (!tables.contains(u"T_UsesDecl"_s) || !tables.contains(u"T_UsesPending"_s))
        return false;
    return AsIndexError([&] {
        QSqlQuery pending = Prepare(Db, u"SELECT 1 FROM T_UsesPending LIMIT 1"_s);
        Exec(pending);
        // Any pending row means some unit's names are missing, so the name table cannot answer
        // alone.
        return !pending.next();
    });
}

QStringList Search(QSqlDatabase &Db, TSearchType Type, const QString &KeyWord)
{
    if (!CanUseDeclarations(Db, KeyWord))
        return SearchByScan(Db, Type, KeyWord);
    // Ordered by rowid: the order in which a scan of T_Uses delivers its rows.
    return AsIndexError([&] {
        QSqlQuery query =
            Prepare(Db, u"SELECT FileName FROM T_Uses WHERE rowid IN "
                        u"(SELECT UnitId FROM T_UsesDecl WHERE Name = ? AND Kind BETWEEN ? AND ?) "
                        u"ORDER BY rowid"_s);
        // All spans ClassKind to ProcedureKind in one range; a single type gives the same bound
        // twice.
        const bool all = Type == TSearchType::All;
        query.addBindValue(AsciiLower(KeyWord));
        query.addBindValue(all ? ClassKind : int(Type));
        query.addBindValue(all ? ProcedureKind : int(Type));
        return FirstColumn(query);
    });
}

QStringList SearchByScan(QSqlDatabase &Db, TSearchType Type, const QString &KeyWord)
{
    const QStringList patterns = Patterns(Type, KeyWord);
    // One LIKE per pattern, joined by OR and each wrapped in % to match anywhere; SQLite's LIKE
    // ignores case for ASCII letters.
    const QStringList conditions(patterns.size(), u"content LIKE ? ESCAPE '\\'"_s);
    return AsIndexError([&] {
        QSqlQuery query =
            Prepare(Db, u"SELECT FileName FROM T_Uses WHERE "_s + conditions.join(u" OR "_s));
        for (const QString &pattern : patterns)
            query.addBindValue(QString(u'%' + EscapeLike(pattern) + u'%'));
        return FirstColumn(query);
    });
}

void CollectFiles(const QString &Root, const QString &Ext, QStringList &List)
{
    // ".*" takes every file; otherwise the path must end with Ext in any letter case.
    const bool anyExtension = Ext == u".*"_s;
    // Breadth-first, folder by folder, hidden and system entries included.
    std::deque<QString> queue{Root};
    while (!queue.empty()) {
        const QDir dir(queue.front());
        queue.pop_front();
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            const QString path = dir.filePath(entry.fileName());
            if (entry.isDir()) {
                if (!entry.isSymLink()) // a link back up the tree would never end the walk
                    queue.push_back(path);
            } else if (anyExtension || path.endsWith(Ext, Qt::CaseInsensitive)) {
                List.append(path);
            }
        }
    }
}

QString UnitName(const QString &FileName)
{
    // The name up to the last dot: "System.SysUtils.pas" gives "System.SysUtils".
    return QFileInfo(FileName).completeBaseName();
}

QString ReadUnitText(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(file.errorString());
    const QByteArray bytes = file.readAll();
    // A read error after opening fails too, instead of storing a partial text.
    if (file.error() != QFileDevice::NoError)
        Fail(file.errorString());
    // An encoding QStringConverter recognises from the data wins; otherwise the bytes are read in
    // the ANSI code page.
    if (const auto encoding = QStringConverter::encodingForData(bytes))
        return JoinLines(QStringDecoder(*encoding)(bytes));
    return JoinLines(AnsiCodePage::ToUnicode(bytes));
}

void EnsureSchema(QSqlDatabase &Db)
{
    // Checked before the tables are created: when the pending table is new, existing T_Uses rows
    // were never tracked.
    const bool freshPending = !Db.tables().contains(u"T_UsesPending"_s);
    AsIndexError([&] {
        SqlStatement::TTransaction transaction(Db, Label);
        Exec(Db, u"CREATE TABLE IF NOT EXISTS T_Uses(FileName TEXT, content TEXT)"_s);
        Exec(Db,
             u"CREATE TABLE IF NOT EXISTS T_UsesDecl(Name TEXT NOT NULL, Kind INTEGER NOT NULL, "
             u"UnitId INTEGER NOT NULL, PRIMARY KEY(Name, Kind, UnitId)) WITHOUT ROWID"_s);
        Exec(Db, u"CREATE TABLE IF NOT EXISTS T_UsesPending(UnitId INTEGER PRIMARY KEY)"_s);
        // The triggers keep the side tables in step: an inserted row is queued, a deleted row
        // loses its names and its queue entry, and an updated row loses its names and is queued
        // again.
        Exec(Db, u"CREATE TRIGGER IF NOT EXISTS T_Uses_Insert AFTER INSERT ON T_Uses BEGIN "
                 u"INSERT OR IGNORE INTO T_UsesPending(UnitId) VALUES(new.rowid); END"_s);
        Exec(Db, u"CREATE TRIGGER IF NOT EXISTS T_Uses_Delete AFTER DELETE ON T_Uses BEGIN "
                 u"DELETE FROM T_UsesDecl WHERE UnitId = old.rowid; "
                 u"DELETE FROM T_UsesPending WHERE UnitId = old.rowid; END"_s);
        Exec(Db, u"CREATE TRIGGER IF NOT EXISTS T_Uses_Update AFTER UPDATE ON T_Uses BEGIN "
                 u"DELETE FROM T_UsesDecl WHERE UnitId = old.rowid; "
                 u"DELETE FROM T_UsesPending WHERE UnitId = old.rowid; "
                 u"INSERT OR IGNORE INTO T_UsesPending(UnitId) VALUES(new.rowid); END"_s);
        if (freshPending) { // nothing kept the names in step with the rows until now
            Exec(Db, u"DELETE FROM T_UsesDecl"_s);
            // Every existing row is queued, so the next CollectPending rebuilds all names.
            Exec(Db, u"INSERT INTO T_UsesPending(UnitId) SELECT rowid FROM T_Uses"_s);
        }
        transaction.Commit();
    });
}

void CollectPending(QSqlDatabase &Db)
{
    EnsureSchema(Db);
    AsIndexError([&] {
        // The ids are read in full and the query finished before any write, so the writer's
        // deletes from T_UsesPending do not run during a read of that table; all names are then
        // written in one transaction.
        QSqlQuery pending = Prepare(Db, u"SELECT UnitId FROM T_UsesPending"_s);
        Exec(pending);
        QList<qint64> ids;
        while (pending.next())
            ids.append(pending.value(0).toLongLong());
        pending.finish();

        SqlStatement::TTransaction transaction(Db, Label);
        TDeclarationWriter writer(Db);
        QSqlQuery content = Prepare(Db, u"SELECT content FROM T_Uses WHERE rowid = ?"_s);
        for (const qint64 id : ids) {
            content.bindValue(0, id);
            Exec(content);
            // A queued id whose row is gone stores no names but still leaves the queue.
            const QString text = content.next() ? content.value(0).toString() : QString();
            content.finish();
            writer.Store(id, text);
        }
        transaction.Commit();
    });
}

TBuildResult AddUnits(QSqlDatabase &Db, const QStringList &Files, const TBuildProgress &Progress)
{
    return AddUnits(
        Db, Files,
        [&Files](int Index) {
            return TUnitText{UnitName(Files[Index]), ReadUnitText(Files[Index])};
        },
        Progress);
}

TBuildResult AddUnits(QSqlDatabase &Db, const QStringList &Sources, const TUnitReader &Read,
                      const TBuildProgress &Progress)
{
    // Pending rows are scanned first, so after a build that commits, every row's names are in
    // T_UsesDecl.
    CollectPending(Db);
    TBuildResult result;
    if (Progress)
        Progress(0, Sources.size(), QString());
    // Held in an optional so that opening it, which may throw ESqlError, runs inside AsIndexError.
    std::optional<SqlStatement::TTransaction> transaction;
    AsIndexError([&] { transaction.emplace(Db, Label); });
    try {
        QSqlQuery insert = Prepare(Db, u"INSERT INTO T_Uses(FileName, content) VALUES(?, ?)"_s);
        TDeclarationWriter writer(Db);
        for (const QString &source : Sources) {
            // Set before each read and cleared only after the loop, so after a failure it names
            // the source that failed.
            result.FailedFile = source;
            // The index passed equals the source's position, as Units counts the sources stored so
            // far.
            const TUnitText unit = Read(result.Units);
            insert.bindValue(0, unit.Name);
            insert.bindValue(1, unit.Text);
            Exec(insert);
            // The insert trigger queues the new row; Store records its names and dequeues it
            // within the same transaction.
            writer.Store(insert.lastInsertId().toLongLong(), unit.Text);
            ++result.Units;
            if (Progress)
                Progress(result.Units, Sources.size(), source);
        }
        result.FailedFile.clear();
    } catch (const std::exception &error) {
        // Any failure, reading or SQL, stops the loop; its message is kept and the units stored
        // before it are still committed.
        result.Error = QString::fromUtf8(error.what());
    }
    // The units stored before a failure stay stored.
    try {
        transaction->Commit();
    } catch (const ESqlError &error) {
        // When the commit fails nothing is kept, so the count returns to zero and the commit's
        // error replaces any earlier one.
        result.Error = error.Error().text();
        result.Units = 0;
    }
    return result;
}

} // namespace UsesIndex
