#include "declseek/FpcTreeUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using SourceTree::TTarget;
using SourceTree::TTreeUnit;

namespace FpcTree {
namespace {

constexpr auto Insensitive = QRegularExpression::CaseInsensitiveOption;

// A missing or unreadable file gives an empty text, which RtlUnits, PackageUnits and
// VersionSymbols treat as having no such file.
QString ReadText(const QString &file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(source.readAll());
}

// cleanPath folds "a/../b" into "b"; an absolute relative part replaces dir.
QString Join(const QString &dir, const QString &relative)
{
    return QDir::cleanPath(QDir(dir).filePath(relative));
}

QStringList Words(const QString &text)
{
    return text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
}

// The position of the bracket that closes the one at open, or -1.
qsizetype Closing(QStringView text, qsizetype open)
{
    const QChar opening = text[open];
    const QChar closing = opening == u'(' ? u')' : u']';
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == opening)
            ++depth;
        else if (text[i] == closing && --depth == 0)
            return i;
    }
    return -1;
}

// Comma-separated parts at the top level of text.
QStringList TopLevelParts(QStringView text)
{
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(' || c == u'[')
            ++depth;
        else if (c == u')' || c == u']')
            --depth;
        else if (c == u',' && depth == 0) {
            parts.append(text.sliced(start, i - start).trimmed().toString());
            start = i + 1;
        }
    }
    parts.append(text.sliced(start).trimmed().toString());
    return parts;
}

// ---- make files (Makefile.fpc): variables under ifeq/ifdef, sections of key=value ----

class TMakefile {
public:
    // The target seeds ARCH, CPU_TARGET and OS_TARGET before any line is read, so conditions and
    // expansions see them. Outside [prerules] and [rules], "key=value" lines are stored raw under
    // their lower-cased section and key; inside those two sections, taken assignments update
    // variables and other taken [rules] lines become rule lines.
    TMakefile(const QString &text, const TTarget &target)
    {
        FVariables = {
            {u"ARCH"_s, target.Cpu}, {u"CPU_TARGET"_s, target.Cpu}, {u"OS_TARGET"_s, target.Os}};
        QString joined = text;
        // Joins backslash-continued lines, including ones ending in CR LF, into one line, dropping
        // the next line's leading blanks.
        joined.replace(QRegularExpression(u"\\\\\\r?\\n[ \\t]*"_s), u" "_s);
        QString section;
        QList<std::pair<bool, bool>> conditions; // (branch taken, enclosing branches taken)
        for (const QString &line : joined.split(u'\n')) {
            const QString stripped = line.trimmed();
            if (const auto header = QRegularExpression(u"^\\[(\\w+)\\]$"_s).match(stripped);
                header.hasMatch()) {
                section = header.captured(1).toLower();
                // A condition left open does not carry into the next section.
                conditions.clear();
                continue;
            }
            if (section != u"prerules"_s && section != u"rules"_s) {
                // eq > 0 skips lines that start with "=" or have none.
                if (const qsizetype eq = stripped.indexOf(u'=');
                    eq > 0 && !stripped.startsWith(u'#'))
                    FEntries[section][stripped.first(eq).trimmed().toLower()] =
                        stripped.sliced(eq + 1).trimmed();
                continue;
            }
            if (Conditional(stripped, conditions))
                continue;
            const bool active =
                conditions.isEmpty() || (conditions.last().first && conditions.last().second);
            if (!active || stripped.isEmpty() || stripped.startsWith(u'#'))
                continue;
            // The unstripped line is kept, because Rule tells a command from a rule head by its
            // leading blank.
            if (!Assignment(stripped) && section == u"rules"_s)
                FRuleLines.append(line);
        }
    }

    // Replaces each $(NAME) with its variable's value, itself expanded, so with CPU_TARGET
    // "x86_64" the text "$(CPU_TARGET)/inc" gives "x86_64/inc"; an unknown name gives nothing.
    // Depth stops at 16 so a variable that refers to itself ends, and an unclosed "$(" ends the
    // output there.
    QString Expand(QStringView text, int depth = 0) const
    {
        QString out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'$' || i + 1 >= text.size() || text[i + 1] != u'(') {
                out += text[i];
                continue;
            }
            const qsizetype close = Closing(text, i + 1);
            if (close < 0)
                break;
            const QStringView inner = text.sliced(i + 2, close - i - 2);
            if (depth < 16 && QRegularExpression(u"^\\w+$"_s).match(inner).hasMatch())
                out += Expand(FVariables.value(inner.toString()), depth + 1);
            i = close; // make functions ($(wildcard …)) give nothing
        }
        return out;
    }

    // Entries are expanded when asked for, so they see every variable the make file sets, whatever
    // the order of its sections.
    QString Entry(const QString &section, const QString &key) const
    {
        return Expand(FEntries.value(section).value(key));
    }

    struct TRule {
        QString Source;
        QStringList Commands;
    };
    // Finds the first rule line "unit$(PPUEXT): source", matched case-insensitively, and takes its
    // first word after the colon, expanded, as the source; the indented lines right after it are
    // its commands. Rule lines are never empty, since blank lines are dropped before they are
    // stored.
    std::optional<TRule> Rule(const QString &unit) const
    {
        const QRegularExpression head(u"^"_s + QRegularExpression::escape(unit)
                                          + u"\\$\\(PPUEXT\\)\\s*:\\s*(\\S+)"_s,
                                      Insensitive);
        for (qsizetype i = 0; i < FRuleLines.size(); ++i) {
            const auto match = head.match(FRuleLines[i]);
            if (!match.hasMatch())
                continue;
            TRule rule{Expand(match.captured(1)), {}};
            while (++i < FRuleLines.size() && FRuleLines[i].front().isSpace())
                rule.Commands.append(Expand(FRuleLines[i]));
            return rule;
        }
        return std::nullopt;
    }

private:
    // Returns whether the line is a conditional and updates the stack: each entry pairs this
    // branch's own outcome with whether its enclosing branches are taken. An else or endif with
    // nothing open counts as an ordinary line.
    bool Conditional(const QString &stripped, QList<std::pair<bool, bool>> &conditions) const
    {
        const bool enclosing =
            conditions.isEmpty() || (conditions.last().first && conditions.last().second);
        const QString keyword = stripped.section(u' ', 0, 0);
        const QString argument = stripped.section(u' ', 1).trimmed();
        if (keyword == u"ifeq"_s || keyword == u"ifneq"_s) {
            bool equal = false;
            // "ifeq (a,b)" compares both sides expanded and trimmed; any other form of argument
            // counts as unequal.
            if (argument.startsWith(u'(') && argument.endsWith(u')')) {
                const QStringList sides = TopLevelParts(QStringView(argument).sliced(1).chopped(1));
                equal =
                    sides.size() == 2 && Expand(sides[0]).trimmed() == Expand(sides[1]).trimmed();
            }
            conditions.append({equal == (keyword == u"ifeq"_s), enclosing});
        } else if (keyword == u"ifdef"_s || keyword == u"ifndef"_s) {
            // A name counts as defined when its expansion is not empty, so a variable set to
            // nothing is undefined.
            const bool defined = !Expand(QString(u"$("_s + argument + u')')).isEmpty();
            conditions.append({defined == (keyword == u"ifdef"_s), enclosing});
        } else if (keyword == u"else"_s && !conditions.isEmpty()) {
            conditions.last().first = !conditions.last().first;
        } else if (keyword == u"endif"_s && !conditions.isEmpty()) {
            conditions.removeLast();
        } else {
            return false;
        }
        return true;
    }

    // "+=" appends after a blank, ":=" expands at once, "=" stores the text to expand later, and
    // "?=" stores only when the value is still empty.
    bool Assignment(const QString &stripped)
    {
        static const QRegularExpression assignment(
            u"^(?:override\\s+)?([A-Za-z_]\\w*)\\s*(\\+=|:=|\\?=|=)\\s*(.*)$"_s);
        const auto match = assignment.match(stripped);
        if (!match.hasMatch())
            return false;
        // operator[] creates the variable, so even a failed "?=" leaves it defined as empty.
        QString &value = FVariables[match.captured(1)];
        const QString op = match.captured(2);
        if (op == u"+="_s)
            value = value.isEmpty() ? match.captured(3) : value + u' ' + match.captured(3);
        else if (op == u":="_s)
            value = Expand(match.captured(3));
        else if (op == u"="_s || value.isEmpty())
            value = match.captured(3);
        return true;
    }

    // Values keep their $(…) references until Expand or a ":=" resolves them.
    QHash<QString, QString> FVariables; // as written, expanded when used
    QHash<QString, QHash<QString, QString>> FEntries;
    QStringList FRuleLines; // [rules] lines of the branches taken
};

// Without a suffix, each folder is tried with .pp and then .pas before the next folder, so dirs
// [a, b] and "sysutils" try a/sysutils.pp, a/sysutils.pas, then b.
QString FindUnitFile(const QStringList &dirs, const QString &name)
{
    const QStringList names = QFileInfo(name).suffix().isEmpty()
                                  ? QStringList{name + u".pp"_s, name + u".pas"_s}
                                  : QStringList{name};
    for (const QString &dir : dirs)
        for (const QString &candidate : names)
            if (const QString file = SourceTree::FindFile(dir, candidate); !file.isEmpty())
                return file;
    return {};
}

// "-Fi../inc" and "-Iinc" both become folders relative to base; other words of the commands are
// ignored.
QStringList IncludeFlags(const QStringList &commands, const QString &base)
{
    QStringList dirs;
    for (const QString &command : commands)
        for (const QString &word : Words(command))
            if (word.startsWith(u"-Fi"_s) || word.startsWith(u"-I"_s))
                dirs.append(Join(base, word.sliced(word.startsWith(u"-I"_s) ? 2 : 3)));
    return dirs;
}

// The run-time library: the units rtl/OS/Makefile.fpc lists, each from the file its rule
// compiles or else found along the make file's source folders, then the folders of the others.
QList<TTreeUnit> RtlUnits(const QString &root, const TTarget &target)
{
    // No make file for the target's OS gives no run-time units at all.
    const QString base = Join(root, u"rtl/"_s + target.Os);
    const QString text = ReadText(base + u"/Makefile.fpc"_s);
    if (text.isEmpty())
        return {};
    const TMakefile make(text, target);
    QStringList sourceDirs{base};
    for (const QString &dir : Words(make.Entry(u"compiler"_s, u"sourcedir"_s)))
        sourceDirs.append(Join(base, dir));
    QStringList includeDirs;
    for (const QString &dir : Words(make.Entry(u"compiler"_s, u"includedir"_s)))
        includeDirs.append(Join(base, dir));
    // The make file's include folders come first and the OS folder itself last.
    includeDirs.append(base);

    QList<TTreeUnit> units;
    QStringList unfound;
    QSet<QString> seen;
    // units and implicitunits are read as one list; a name seen before, in any case, is skipped.
    for (const QString &name : Words(make.Entry(u"target"_s, u"units"_s) + u' '
                                     + make.Entry(u"target"_s, u"implicitunits"_s))) {
        if (seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        const auto rule = make.Rule(name);
        // A rule's source is looked up from the OS folder; a unit without a rule is searched along
        // the source folders.
        const QString file =
            rule ? SourceTree::FindFile(base, rule->Source) : FindUnitFile(sourceDirs, name);
        if (file.isEmpty()) {
            unfound.append(name);
            continue;
        }
        // The rule's own -Fi/-I folders come before the make file's include folders.
        units.append(
            {file, (rule ? IncludeFlags(rule->Commands, base) : QStringList()) + includeDirs});
    }
    // Units compiled along with another (the code pages with cpall) sit in that one's folder.
    QStringList unitDirs;
    for (const TTreeUnit &unit : units)
        if (const QString dir = QFileInfo(unit.File).path(); !unitDirs.contains(dir))
            unitDirs.append(dir);
    // A second pass: names found nowhere are looked for in the folders of the units found in the
    // first.
    for (const QString &name : unfound)
        if (const QString file = FindUnitFile(unitDirs, name); !file.isEmpty())
            units.append({file, includeDirs});
    return units;
}

// ---- fpmake.pp: read as a list of statements ----

// {$ifdef}, {$ifndef}, {$else} and {$endif} of fpmake.pp; Defined names what its compiler
// defines (its version).
class TConditionals {
public:
    explicit TConditionals(const QSet<QString> &defined) : FDefined(defined) {}

    bool Active() const { return FStack.isEmpty() || FStack.last().first; }

    void Directive(QStringView body)
    {
        const QStringList words = body.toString().toLower().split(u' ', Qt::SkipEmptyParts);
        const QString name = words.value(0);
        const QString symbol = words.value(1);
        if (name == u"ifdef"_s || name == u"ifndef"_s)
            FStack.append(
                {Active() && FDefined.contains(symbol) == (name == u"ifdef"_s), Active()});
        else if (name == u"else"_s && !FStack.isEmpty())
            FStack.last().first = FStack.last().second && !FStack.last().first;
        else if (name == u"endif"_s && !FStack.isEmpty())
            FStack.removeLast();
    }

private:
    QSet<QString> FDefined;
    QList<std::pair<bool, bool>> FStack; // (this branch taken, the enclosing one taken)
};

// The text without comments and the branches its conditionals leave out, as statements (split
// at ";" outside brackets and strings), each with its blanks collapsed.
QStringList Statements(const QString &text, const QSet<QString> &defined = {})
{
    QStringList statements;
    QString current;
    TConditionals conditionals(defined);
    int depth = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const QStringView rest = QStringView(text).sliced(i);
        // Tested before "{", so a "//" comment hides a brace that follows it on the line.
        if (rest.startsWith(u"//")) {
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (c == u'{' || rest.startsWith(u"(*")) {
            const bool brace = c == u'{';
            const qsizetype open = brace ? 1 : 2;
            const qsizetype end = text.indexOf(brace ? u"}"_s : u"*)"_s, i + open);
            const qsizetype bodyEnd = end < 0 ? n : end;
            if (i + open < bodyEnd && text[i + open] == u'$')
                conditionals.Directive(
                    QStringView(text).sliced(i + open + 1, bodyEnd - i - open - 1));
            // An unclosed comment runs to the end of the text.
            i = end < 0 ? n : end + open - 1;
            current += u' ';
        } else if (!conditionals.Active()) {
            continue;
        } else if (c == u'\'') {
            const qsizetype end = text.indexOf(u'\'', i + 1);
            current += QStringView(text).sliced(i, (end < 0 ? n : end + 1) - i);
            i = end < 0 ? n : end;
        } else if (c == u';' && depth == 0) {
            statements.append(current.simplified());
            current.clear();
        } else {
            depth += (c == u'(' || c == u'[') ? 1 : (c == u')' || c == u']') ? -1 : 0;
            // Control characters such as line breaks become blanks, which simplified() then
            // collapses.
            current += c.unicode() < 0x20 ? u' ' : c;
        }
    }
    // The text after the last ";" is kept too, even when empty.
    statements.append(current.simplified());
    return statements;
}

// Constant sets: "Name = expression" (also "const Name = …", "Name: TOSes = …").
void CollectConstants(const QStringList &statements, QHash<QString, QString> &constants)
{
    static const QRegularExpression definition(
        u"^(?:const\\s+)?(\\w+)\\s*(?::\\s*\\w+\\s*)?=\\s*([\\w\\s\\[\\],.+\\-*()]+)$"_s,
        Insensitive);
    for (const QString &statement : statements)
        if (const auto match = definition.match(statement); match.hasMatch())
            constants.insert(match.captured(1).toLower(), match.captured(2));
}

// Set expressions: terms joined by + - *, a term being [a, b..c], (expression) or a name.
class TSetEvaluator {
public:
    TSetEvaluator(QString element, const QHash<QString, QString> &constants,
                  const QHash<QString, bool> &current)
        : FElement(std::move(element)), FConstants(constants), FCurrent(current)
    {}

    // Resets the position, so one evaluator may read several expressions; depth carries the
    // nesting of constants and brackets.
    bool Contains(QStringView expression, int depth = 0)
    {
        FText = expression;
        FPos = 0;
        FDepth = depth;
        return Sum();
    }

private:
    bool Sum()
    {
        bool value = Product();
        for (;;) {
            const QChar op = Peek();
            if (op != u'+' && op != u'-')
                return value;
            ++FPos;
            const bool term = Product();
            value = op == u'+' ? (value || term) : (value && !term);
        }
    }

    bool Product()
    {
        bool value = Term();
        while (Peek() == u'*') {
            ++FPos;
            const bool term = Term(); // both sides are read whatever the left one gave
            value = value && term;
        }
        return value;
    }

    // A bracketed list or a parenthesised expression is read to its closing bracket, or to the end
    // of the text when none closes it.
    bool Term()
    {
        const QChar c = Peek();
        if (c == u'[' || c == u'(') {
            const qsizetype close = Closing(FText, FPos);
            const QStringView inner =
                FText.sliced(FPos + 1, (close < 0 ? FText.size() : close) - FPos - 1);
            FPos = close < 0 ? FText.size() : close + 1;
            return c == u'[' ? ListContains(inner) : Nested(inner);
        }
        const qsizetype start = FPos;
        // A name may contain dots, so "P.OSes" is read as one name.
        while (FPos < FText.size()
               && (FText[FPos].isLetterOrNumber() || FText[FPos] == u'_' || FText[FPos] == u'.'))
            ++FPos;
        if (FPos == start) { // not an expression this reader knows: counts as holding it
            FPos = FText.size();
            return true;
        }
        return Named(FText.sliced(start, FPos - start).toString().toLower());
    }

    // Items are compared case-insensitively, and any item with ".." counts as holding the element.
    bool ListContains(QStringView inner) const
    {
        for (const QString &item : TopLevelParts(inner))
            if (item.compare(FElement, Qt::CaseInsensitive) == 0 || item.contains(u".."_s))
                return true; // a range: only AllOSes and AllCPUs use one, for everything
        return false;
    }

    // A fresh evaluator reads the inner text, so this one's position is left where it was.
    bool Nested(QStringView inner) const
    {
        TSetEvaluator nested(FElement, FConstants, FCurrent);
        return nested.Contains(inner, FDepth + 1);
    }

    // The sets being computed (OSes, CPUs, P.OSes, P.CPUs) come first, as booleans; then a
    // constant is evaluated from its text, with depth above 16 stopping constants that refer to
    // each other.
    bool Named(const QString &name) const
    {
        if (const auto current = FCurrent.constFind(name); current != FCurrent.cend())
            return *current;
        const auto constant = FConstants.constFind(name);
        if (constant == FConstants.cend() || FDepth > 16)
            return true; // a set computed while fpmake runs: counts as holding it
        return Nested(*constant);
    }

    // Skips blanks; at the end it gives a null character, which no operator matches, so Sum and
    // Product return there.
    QChar Peek()
    {
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
        return FPos < FText.size() ? FText[FPos] : QChar();
    }

    QString FElement;
    // Held by reference: the maps must outlive the evaluator.
    const QHash<QString, QString> &FConstants;
    const QHash<QString, bool> &FCurrent;
    QStringView FText;
    qsizetype FPos = 0;
    int FDepth = 0;
};

struct TPathEntry {
    QString Dir;
    // Whether the path's OS argument held for the target; a path without one is taken.
    bool Taken = true;
};

// Serves for each unit and, as FPackage, for the package itself, whose ForOs and ForCpu rule on
// all its units.
struct TFpmakeTarget {
    QString Name;
    bool ForOs = true;
    bool ForCpu = true;
    QStringList IncludeDirs;
    bool Installed = true; // a unit only the package's own build uses is not
};

// One package's fpmake.pp, its statements applied in order.
class TPackageReader {
public:
    // constants is a copy, so the constants one package defines do not reach the next.
    TPackageReader(const QString &dir, const TTarget &target, QHash<QString, QString> constants)
        : FDir(dir), FTarget(target), FConstants(std::move(constants))
    {}

    // When an if's condition fails, skipped starts from the begins less the ends in its then-part,
    // and each following statement moves it until it is back at 0. For example "if Defaults.OS =
    // win32 then begin P.Targets.AddUnit('a')" sets 1, and a later "end" brings it back to 0; a
    // then-part without begin skips only its own statement.
    QList<TTreeUnit> Units(const QStringList &statements)
    {
        CollectConstants(statements, FConstants);
        int skipped = 0; // nesting depth of a block whose condition does not hold
        for (const QString &statement : statements) {
            if (skipped > 0) {
                skipped += Count(statement, u"begin"_s) - Count(statement, u"end"_s);
                continue;
            }
            Apply(statement, skipped);
        }
        // A package whose own OSes or CPUs leave the target out yields no units.
        if (!FPackage.ForOs || !FPackage.ForCpu)
            return {};
        // Units are searched along the taken source paths, then in the package folder.
        QStringList sourceDirs = Taken(FSourcePaths);
        sourceDirs.append(FDir);
        QList<TTreeUnit> units;
        for (const TFpmakeTarget &target : FTargets) {
            if (!target.ForOs || !target.ForCpu || !target.Installed)
                continue;
            if (const QString file = FindUnitFile(sourceDirs, target.Name); !file.isEmpty())
                units.append({file, target.IncludeDirs + Taken(FIncludePaths) + QStringList{FDir}});
        }
        return units;
    }

private:
    // Counts whole words, case-insensitively, so "endif" or "beginning" count nothing.
    static int Count(const QString &statement, const QString &word)
    {
        return int(statement.count(QRegularExpression(u"\\b"_s + word + u"\\b"_s, Insensitive)));
    }

    static QStringList Taken(const QList<TPathEntry> &paths)
    {
        QStringList dirs;
        for (const TPathEntry &path : paths)
            if (path.Taken)
                dirs.append(path.Dir);
        return dirs;
    }

    // The names OSes or CPUs in the expression stand for current and P.OSes or P.CPUs for the
    // package's present value, so "OSes := OSes - [win32]" starts from the earlier result.
    bool Holds(const QString &expression, bool forCpu, bool current)
    {
        const QHash<QString, bool> currentSets{
            {forCpu ? u"p.cpus"_s : u"p.oses"_s, forCpu ? FPackage.ForCpu : FPackage.ForOs},
            {forCpu ? u"cpus"_s : u"oses"_s, current}};
        TSetEvaluator evaluator(forCpu ? FTarget.Cpu : FTarget.Os, FConstants, currentSets);
        return evaluator.Contains(expression);
    }

    // "Defaults.OS = x", "Defaults.CPU <> x", "Defaults.CPU in [...]"; anything else holds.
    bool Condition(const QString &condition)
    {
        static const QRegularExpression simple(
            u"^\\(?\\s*Defaults\\.(OS|CPU)\\s*(=|<>|\\bnot in\\b|\\bin\\b)\\s*([^()]+?)\\s*\\)?$"_s,
            Insensitive);
        const auto match = simple.match(condition);
        if (!match.hasMatch())
            return true;
        const bool cpu = match.captured(1).compare(u"cpu"_s, Qt::CaseInsensitive) == 0;
        const QString op = match.captured(2).toLower();
        const QString right = match.captured(3);
        const bool equal =
            op.endsWith(u"in"_s)
                ? Holds(right, cpu, true)
                : right.compare(cpu ? FTarget.Cpu : FTarget.Os, Qt::CaseInsensitive) == 0;
        return (op == u"="_s || op == u"in"_s) ? equal : !equal;
    }

    // A condition that holds lets the then-part be applied as the statement. The tests run in
    // order: adding a unit, adding a path, Install := false, then an OSes or CPUs assignment.
    void Apply(QString statement, int &skipped)
    {
        static const QRegularExpression ifThen(u"\\bif\\s+(.+?)\\s+then\\s+(.*)$"_s, Insensitive);
        if (const auto match = ifThen.match(statement); match.hasMatch()) {
            if (!Condition(match.captured(1))) {
                skipped = Count(match.captured(2), u"begin"_s) - Count(match.captured(2), u"end"_s);
                return;
            }
            statement = match.captured(2);
        }
        static const QRegularExpression addUnit(u"Targets\\s*\\.\\s*Add(?:Implicit)?Unit\\s*\\("_s,
                                                Insensitive);
        static const QRegularExpression addPath(
            u"(?:\\b(\\w+)\\s*\\.\\s*)?(SourcePath|IncludePath)\\s*\\.\\s*Add\\s*\\("_s,
            Insensitive);
        static const QRegularExpression sets(
            u"(?:^|[^\\w.])(?:(\\w+)\\s*\\.\\s*)?(OSes|CPUs)\\s*:=\\s*(.+)$"_s, Insensitive);
        static const QRegularExpression notInstalled(
            u"(?:^|[^\\w.])(?:T\\s*\\.\\s*)?Install\\s*:=\\s*false$"_s, Insensitive);
        if (const auto match = addUnit.match(statement); match.hasMatch()) {
            const qsizetype close = Closing(statement, match.capturedEnd() - 1);
            AddTarget(Arguments(statement, match.capturedEnd() - 1));
            // The rest after AddUnit's closing bracket is applied too, so conditions set in a
            // "with … do begin" reach the unit just added.
            if (close > 0) // "with P.Targets.AddUnit(…) do begin OSes := …"
                Apply(statement.sliced(close + 1), skipped);
        } else if (const auto path = addPath.match(statement); path.hasMatch())
            AddPath(path.captured(1).toLower(), path.captured(2).toLower(),
                    Arguments(statement, path.capturedEnd() - 1));
        else if (notInstalled.match(statement).hasMatch() && !FTargets.isEmpty())
            FTargets.last().Installed = false;
        else if (const auto set = sets.match(statement); set.hasMatch())
            SetCondition(set.captured(1).toLower() == u"p"_s,
                         set.captured(2).compare(u"cpus"_s, Qt::CaseInsensitive) == 0,
                         set.captured(3));
    }

    static QStringList Arguments(const QString &statement, qsizetype open)
    {
        const qsizetype close = Closing(statement, open);
        return TopLevelParts(QStringView(statement).sliced(
            open + 1, (close < 0 ? statement.size() : close) - open - 1));
    }

    // Strips the quotes and fills in $(OS) and $(CPU), so "'src/$(OS)'" for linux gives
    // "src/linux".
    QString Path(QString quoted) const
    {
        quoted.remove(u'\'');
        quoted.replace(u"$(OS)"_s, FTarget.Os, Qt::CaseInsensitive);
        quoted.replace(u"$(CPU)"_s, FTarget.Cpu, Qt::CaseInsensitive);
        return quoted;
    }

    // With two arguments the second is the OS set; with three or more they are CPUs then OSes;
    // with one the unit is for every target.
    void AddTarget(const QStringList &args)
    {
        TFpmakeTarget target{Path(args.value(0)), true, true, {}};
        if (args.size() == 2)
            target.ForOs = Holds(args[1], false, true);
        if (args.size() >= 3) {
            target.ForCpu = Holds(args[1], true, true);
            target.ForOs = Holds(args[2], false, true);
        }
        FTargets.append(target);
    }

    // A source path always goes to the package's list, with its taken flag. An include path of a
    // unit (owner other than P, once a unit exists) joins that unit only when taken; the package's
    // include paths keep the flag.
    void AddPath(const QString &owner, const QString &kind, const QStringList &args)
    {
        const QString dir = Join(FDir, Path(args.value(0)));
        const bool taken = args.size() < 2 || Holds(args[1], false, true);
        const bool forTarget = owner != u"p"_s && !FTargets.isEmpty();
        if (kind == u"sourcepath"_s)
            FSourcePaths.append({dir, taken});
        else if (forTarget && taken)
            FTargets.last().IncludeDirs.append(dir);
        else if (!forTarget)
            FIncludePaths.append({dir, taken});
    }

    void SetCondition(bool ofPackage, bool cpus, const QString &expression)
    {
        // An OSes or CPUs assignment for a unit before any unit is added is ignored.
        if (!ofPackage && FTargets.isEmpty())
            return;
        TFpmakeTarget &owner = ofPackage ? FPackage : FTargets.last();
        bool &holds = cpus ? owner.ForCpu : owner.ForOs;
        // The present value is passed as current, so an expression can narrow or widen what it
        // held.
        holds = Holds(expression, cpus, holds);
    }

    QString FDir;
    TTarget FTarget;
    QHash<QString, QString> FConstants;
    TFpmakeTarget FPackage;
    QList<TFpmakeTarget> FTargets;
    QList<TPathEntry> FSourcePaths;
    QList<TPathEntry> FIncludePaths;
};

// VER3, VER3_2, VER3_2_2: what the tree's compiler defines for its version (compiler/version.pas).
QSet<QString> VersionSymbols(const QString &root)
{
    const QString text = ReadText(Join(root, u"compiler/version.pas"_s));
    QString symbol = u"ver"_s;
    QSet<QString> symbols;
    for (const QString &part : {u"version_nr"_s, u"release_nr"_s, u"patch_nr"_s}) {
        const auto match =
            QRegularExpression(part + u"\\s*=\\s*'(\\d+)'"_s, Insensitive).match(text);
        if (!match.hasMatch())
            break;
        symbol += (symbols.isEmpty() ? QString() : u"_"_s) + match.captured(1);
        symbols.insert(symbol);
    }
    return symbols;
}

QList<TTreeUnit> PackageUnits(const QString &root, const TTarget &target)
{
    const QSet<QString> defined = VersionSymbols(root);
    // Constants come from fpmkunit.pp read with no defined symbols, and each package's reader gets
    // its own copy.
    QHash<QString, QString> constants; // AllUnixOSes and its kin, as the build tool defines them
    CollectConstants(Statements(ReadText(Join(root, u"packages/fpmkunit/src/fpmkunit.pp"_s))),
                     constants);
    QList<TTreeUnit> units;
    const QDir packages(Join(root, u"packages"_s));
    // Packages are read in name order, and a folder without fpmake.pp adds nothing.
    for (const QString &name : packages.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString dir = packages.filePath(name);
        const QString text = ReadText(dir + u"/fpmake.pp"_s);
        if (!text.isEmpty())
            units += TPackageReader(dir, target, constants).Units(Statements(text, defined));
    }
    return units;
}

} // namespace

// Evaluates with no sets being computed, so names OSes or CPUs fall back to constants, or hold
// when not found.
bool SetContains(const QString &Expression, const QString &Element,
                 const QHash<QString, QString> &Constants)
{
    const QHash<QString, bool> none;
    TSetEvaluator evaluator(Element, Constants, none);
    return evaluator.Contains(Expression);
}

// Run-time units come first, then package units; a unit found in both is listed twice.
QList<TTreeUnit> SelectUnits(const QString &Root, const TTarget &Target)
{
    return RtlUnits(Root, Target) + PackageUnits(Root, Target);
}

} // namespace FpcTree
