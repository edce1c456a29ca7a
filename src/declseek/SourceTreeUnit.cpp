/*
 * Finds installed Free Pascal and Lazarus source trees, asks each tree's own selector which unit
 * files serve a target, and turns each unit into one text with its include files spliced in.
 * PlanUnits reads every selected file's header to decide the unit's name and which tree supplies
 * it, skipping programs and libraries. AddUnits then assembles each planned unit again, expands
 * its macros and hands the text to the uses index. A TAssembler serves one unit, and Run moves its
 * result out, so it is called once.
 */
#include "declseek/SourceTreeUnit.h"

#include "declseek/FpcTreeUnit.h"
#include "declseek/LazarusTreeUnit.h"
#include "declseek/PascalTextUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSysInfo>
#include <QVersionNumber>

using namespace Qt::StringLiterals;

namespace SourceTree {
namespace {

// Reads a whole file; a file that cannot be opened stops the caller with the index's error type,
// naming the file and Qt's reason.
QByteArray ReadBytes(const QString &file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        throw EUsesIndexError(QString(file + u": "_s + source.errorString()).toStdString());
    return source.readAll();
}

bool IsDir(const QString &dir, const QString &relative)
{
    return QFileInfo(QDir(dir).filePath(relative)).isDir();
}

// A folder named like a version ("3.2.2") is newer than one with a smaller number.
bool Newer(const TTree &a, const TTree &b)
{
    // Versions compare numerically, segment by segment, so "3.2.10" counts as newer than "3.2.2".
    return QVersionNumber::fromString(a.Version) > QVersionNumber::fromString(b.Version);
}

class TAssembler {
public:
    explicit TAssembler(const TTreeUnit &unit) : FUnit(unit) {}

    // Expands the unit's own file at depth 0; ReadBytes throws if that file cannot be read, while
    // an unreadable include only lands in Unresolved.
    TUnitSource Run()
    {
        FSource.Text = Expand(FUnit.File, ReadBytes(FUnit.File), 0);
        return std::move(FSource);
    }

private:
    QString Expand(const QString &file, const QByteArray &bytes, int depth)
    {
        // Recorded before the includes are expanded, so a file that includes itself, directly or
        // through another file, keeps its directive instead of recursing.
        FUsed.insert(QFileInfo(file).absoluteFilePath());
        FSource.Files.append(file);
        const QString text = PascalText::Decode(bytes);
        const PascalText::TDirectives directives = PascalText::Directives(text);
        FSource.Macros += directives.Macros;
        if (directives.Includes.isEmpty())
            return text;
        QString out;
        qsizetype pos = 0;
        for (const PascalText::TIncludeDirective &directive : directives.Includes) {
            out += QStringView(text).sliced(pos, directive.Start - pos);
            pos = directive.End;
            const QString found = Find(directive.FileName, QFileInfo(file).path());
            QFile include(found);
            // A missing or unopenable include is listed as "name (including file)".
            if (found.isEmpty() || !include.open(QIODevice::ReadOnly)) {
                FSource.Unresolved.append(directive.FileName + u" ("_s + file + u')');
            } else if (!FUsed.contains(QFileInfo(found).absoluteFilePath()) && depth < 32) {
                out += Expand(found, include.readAll(), depth + 1);
                continue;
            }
            // Reached for an unresolved include, for one already in place, or at 32 levels deep;
            // the directive then stays as written.
            out += QStringView(text).sliced(directive.Start, directive.End - directive.Start);
        }
        return out + QStringView(text).sliced(pos);
    }

    // As the compiler looks: the including file's folder, the unit's, then the include path.
    QString Find(QString name, const QString &includerDir) const
    {
        // Backslashes become slashes; a name without an extension also tries .inc, .pp and .pas,
        // and every name is tried in one folder before the next folder.
        name.replace(u'\\', u'/');
        QStringList names{name};
        if (QFileInfo(name).suffix().isEmpty())
            names << name + u".inc"_s << name + u".pp"_s << name + u".pas"_s;
        const QStringList dirs =
            QStringList{includerDir, QFileInfo(FUnit.File).path()} + FUnit.IncludeDirs;
        for (const QString &dir : dirs)
            for (const QString &candidate : names)
                if (const QString file = FindFile(dir, candidate); !file.isEmpty())
                    return file;
        return {};
    }

    // A reference, so the unit passed in must outlive the assembler, as it does in AssembleUnit.
    const TTreeUnit &FUnit;
    TUnitSource FSource;
    QSet<QString> FUsed;
};

// The spelling most uses clauses give a name, among those written with a capital.
QString PreferredSpelling(const QHash<QString, int> &spellings, const QString &fallback)
{
    QString best = fallback;
    int bestCount = 0;
    for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) {
        if (it.key() == it.key().toLower())
            continue;
        // Counts are at least one, so the first capitalised spelling beats the fallback; equal
        // counts go to the smaller string, which keeps the result independent of hash order. With
        // {"SysUtils": 40, "sysutils": 3} the answer is "SysUtils"; with only lower-case spellings
        // the fallback stays.
        if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

} // namespace

TTarget MachineTarget()
{
    // Qt's architecture names are mapped to Free Pascal's where they differ; others, such as
    // x86_64 and i386, pass through unchanged.
    static const QHash<QString, QString> cpus{{u"arm64"_s, u"aarch64"_s},
                                              {u"power"_s, u"powerpc"_s},
                                              {u"power64"_s, u"powerpc64"_s},
                                              {u"sparcv9"_s, u"sparc64"_s}};
    const QString architecture = QSysInfo::currentCpuArchitecture();
    const QString cpu = cpus.value(architecture, architecture);
    QString os = QSysInfo::kernelType();
    // Qt reports Windows as "winnt", while Free Pascal names the OS by word size, so an arm64
    // Windows machine gives "aarch64-win64".
    if (os == u"winnt"_s)
        os = cpu == u"x86_64"_s || cpu == u"aarch64"_s ? u"win64"_s : u"win32"_s;
    return {cpu, os};
}

std::optional<TTarget> ParseTarget(const QString &Text)
{
    const qsizetype dash = Text.indexOf(u'-');
    // A dash first or last leaves one side empty and fails; only the first dash splits, so
    // "arm-linux-gnueabi" gives CPU "arm" and OS "linux-gnueabi", both lowered.
    if (dash <= 0 || dash == Text.size() - 1)
        return std::nullopt;
    return TTarget{Text.first(dash).toLower(), Text.sliced(dash + 1).toLower()};
}

QString TTree::Description() const
{
    const QString name = Kind == TTreeKind::FreePascal ? u"Free Pascal"_s : u"Lazarus"_s;
    return (Version.isEmpty() ? name : name + u' ' + Version) + u" ("_s
           + QDir::toNativeSeparators(Root) + u')';
}

QStringList DefaultBases()
{
    return {u"/usr/share/fpcsrc"_s,        u"/usr/local/share/fpcsrc"_s, u"/usr/lib/fpc/src"_s,
            u"/usr/local/lib/fpc/src"_s,   u"/usr/lib/lazarus"_s,        u"/usr/share/lazarus"_s,
            u"/usr/local/share/lazarus"_s, u"/usr/local/lib/lazarus"_s};
}

std::optional<TTree> TreeAt(const QString &Dir)
{
    // The version comes from the folder's name only when it starts with a digit, e.g.
    // "/usr/share/fpcsrc/3.2.2" gives "3.2.2"; a folder holding rtl/ and packages/ counts as Free
    // Pascal even if it also has lcl/.
    const QString root = QDir::cleanPath(QDir(Dir).absolutePath());
    const QString name = QFileInfo(root).fileName();
    const QString version = !name.isEmpty() && name.front().isDigit() ? name : QString();
    if (IsDir(root, u"rtl"_s) && IsDir(root, u"packages"_s))
        return TTree{TTreeKind::FreePascal, root, version};
    if (IsDir(root, u"lcl"_s))
        return TTree{TTreeKind::Lazarus, root, version};
    return std::nullopt;
}

QList<TTree> FindInstalledTrees(const QStringList &Bases)
{
    // One slot per kind, indexed by the enum's value, which gives the result its order; each base
    // and its direct subfolders are tried, and among equal versions the first one found stays.
    std::optional<TTree> newest[2];
    for (const QString &base : Bases) {
        QStringList candidates{base};
        for (const QString &sub : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            candidates.append(QDir(base).filePath(sub));
        for (const QString &candidate : candidates) {
            const std::optional<TTree> tree = TreeAt(candidate);
            if (!tree)
                continue;
            std::optional<TTree> &slot = newest[int(tree->Kind)];
            if (!slot || Newer(*tree, *slot))
                slot = tree;
        }
    }
    QList<TTree> trees;
    for (const std::optional<TTree> &tree : newest)
        if (tree)
            trees.append(*tree);
    return trees;
}

QString FindFile(const QString &Dir, const QString &Name)
{
    const QString path = QDir::cleanPath(QDir(Dir).filePath(Name));
    const QFileInfo info(path);
    const QString folder = info.path();
    // Only the last path part is tried in other cases; the folders must match as written.
    for (const QString &candidate : {path, QString(folder + u'/' + info.fileName().toLower()),
                                     QString(folder + u'/' + info.fileName().toUpper())})
        if (QFileInfo(candidate).isFile())
            return candidate;
    return {};
}

QList<TTreeUnit> SelectUnits(const TTree &Tree, const TTarget &Target)
{
    return Tree.Kind == TTreeKind::FreePascal ? FpcTree::SelectUnits(Tree.Root, Target)
                                              : LazarusTree::SelectUnits(Tree.Root, Target);
}

TUnitSource AssembleUnit(const TTreeUnit &Unit)
{
    return TAssembler(Unit).Run();
}

QList<TPlannedUnit> PlanUnits(const QList<TTree> &Trees, const TTarget &Target)
{
    QList<TPlannedUnit> planned;
    QHash<QString, int> treeOf;                    // lower-case name → the tree that gives it
    QHash<QString, QHash<QString, int>> spellings; // lower-case name → spelling → uses
    for (int tree = 0; tree < Trees.size(); ++tree) {
        for (const TTreeUnit &unit : SelectUnits(Trees[tree], Target)) {
            // The compiler finds a unit by its file's name; the header gives its spelling.
            const QString fileName = QFileInfo(unit.File).completeBaseName();
            const QString key = fileName.toLower();
            // A second file of the same name in the same tree is ignored, so the tree's first
            // selected file wins, while a name from an earlier tree goes on to be shadowed.
            if (treeOf.value(key, -1) == tree)
                continue;
            // Uses names are counted from this text only, not from the unit's include files.
            const QString text = PascalText::Decode(ReadBytes(unit.File));
            QString header = PascalText::UnitHeaderName(text);
            if (header.isEmpty()) // the header may come from an include file
                header = PascalText::UnitHeaderName(AssembleUnit(unit).Text);
            if (header.isEmpty())
                continue;             // a program or a library
            if (treeOf.contains(key)) // as the package paths of a program come first
                planned.removeIf([&key](const TPlannedUnit &p) { return p.Name.toLower() == key; });
            treeOf.insert(key, tree);
            // The header's spelling is kept when it names the file; otherwise the file's name is
            // used, as that is what the compiler looks up.
            planned.append({header.compare(fileName, Qt::CaseInsensitive) == 0 ? header : fileName,
                            unit, tree});
            for (const QString &used : PascalText::UsesNames(text))
                ++spellings[used.toLower()][used];
        }
    }
    // A name written in lower case only takes the most used capitalised spelling from every
    // counted uses clause, looked up by its lower-case key.
    for (TPlannedUnit &unit : planned)
        if (unit.Name == unit.Name.toLower())
            unit.Name = PreferredSpelling(spellings.value(unit.Name), unit.Name);
    return planned;
}

UsesIndex::TBuildResult AddUnits(QSqlDatabase &Db, const QList<TPlannedUnit> &Units,
                                 const TTreeBuildOptions &Options,
                                 const UsesIndex::TBuildProgress &Progress)
{
    // The file list gives the count and the name reported on progress and on failure; the reader
    // assembles each unit again by index, expands its macros and keeps the planned name.
    QStringList files;
    for (const TPlannedUnit &unit : Units)
        files.append(unit.Unit.File);
    return UsesIndex::AddUnits(
        Db, files,
        [&](int Index) {
            const TUnitSource source = AssembleUnit(Units[Index].Unit);
            return UsesIndex::TUnitText{
                Units[Index].Name,
                UsesIndex::IndexedText(PascalText::WithMacrosExpanded(source.Text, source.Macros),
                                       Options.WholeText)};
        },
        Progress);
}

} // namespace SourceTree
