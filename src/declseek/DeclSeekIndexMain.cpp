// declseek-index: builds the unit finder's index from the installed Pascal sources or from a
// folder of units, and searches it from the command line. Exit codes: 0 found (or built),
// 1 not found, 2 usage or database error.

#include "declseek/SourceTreeUnit.h"
#include "declseek/UsesIndexUnit.h"
#include "platform/core/DataLink.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Trim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// The one QtSql connection name every command opens its index under; main closes it after Run,
// whichever command ran.
const QString ConnectionName = u"declseek-index"_s;
// Printed to stdout for --help or -h, and to stderr after the error text of any argument that
// Parse rejects.
const QString Usage =
    u"usage: declseek-index build [--fpc DIR] [--lazarus DIR] [--target CPU-OS] [--whole-text]\n"
    u"                            [--db FILE]\n"
    u"       declseek-index build --root DIR [--db FILE]\n"
    u"       declseek-index units [--fpc DIR] [--lazarus DIR] [--target CPU-OS] [--includes]\n"
    u"       declseek-index search KEYWORD [--type all|class|function|procedure] [--db FILE]\n"
    u"build without --root indexes the Free Pascal and Lazarus sources installed here (or those\n"
    u"--fpc and --lazarus name): the units a program for this machine (or --target) can use, each\n"
    u"with its include files, keeping only the lines a search can match (all with --whole-text).\n"
    u"build --root indexes every .pas file under DIR, whole. units lists what build would index\n"
    u"(with --includes, each unit's include files, and \"?\" before a directive none was found for).\n"
    u"Without --db the index the unit finder reads (named by its Uses.udl) is used.\n"_s;

// The process's exit status: build and units return Found on success, search returns NotFound when
// no unit matches, and every reported error returns Failed.
enum TExitCode { Found = 0, NotFound = 1, Failed = 2 };

// Function-local statics, so each call writes through the same stream and its buffer; text reaches
// the terminal only at Qt::endl or Qt::flush.
QTextStream &Out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &Err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Prints the message with the program's prefix to stderr and returns Failed, so a caller can end
// with "return Fail(…)".
int Fail(const QString &message)
{
    Err() << "declseek-index: " << message << Qt::endl;
    return Failed;
}

// Filled by Parse; Value is used by search only, and Type keeps "all" unless --type names another.
struct TArguments {
    QString Command;
    QString Value; // the search keyword
    QString Root;
    QString DatabaseFile; // empty: the one Uses.udl names
    QString Type = u"all"_s;
    QString FpcRoot;
    QString LazarusRoot;
    QString Target;
    bool WholeText = false;
    bool Includes = false;
};

// Returns an error text, or an empty one when the arguments are complete.
QString Parse(const QStringList &args, TArguments &parsed)
{
    // Parsing reads the command first, then every later word as an option, a flag or the search
    // keyword.
    if (args.isEmpty())
        return u"no command given"_s;
    parsed.Command = args.first();
    // The options each command accepts; an option that only another command takes is rejected by
    // name rather than as an unknown word.
    static const std::map<QString, QStringList> accepted{
        {u"build"_s,
         {u"--root"_s, u"--db"_s, u"--fpc"_s, u"--lazarus"_s, u"--target"_s, u"--whole-text"_s}},
        {u"units"_s, {u"--fpc"_s, u"--lazarus"_s, u"--target"_s, u"--includes"_s}},
        {u"search"_s, {u"--type"_s, u"--db"_s}}};
    const auto command = accepted.find(parsed.Command);
    if (command == accepted.end())
        return u"unknown command: "_s + parsed.Command;
    // Each option points into parsed, so a match stores its value directly; a repeated option
    // keeps its last value.
    const std::map<QString, QString *> options{
        {u"--root"_s, &parsed.Root},           {u"--db"_s, &parsed.DatabaseFile},
        {u"--type"_s, &parsed.Type},           {u"--fpc"_s, &parsed.FpcRoot},
        {u"--lazarus"_s, &parsed.LazarusRoot}, {u"--target"_s, &parsed.Target}};
    const std::map<QString, bool *> flags{{u"--whole-text"_s, &parsed.WholeText},
                                          {u"--includes"_s, &parsed.Includes}};
    QStringList seen;
    bool valueSeen = false;
    // For example "search Foo --type class" gives Value "Foo" and Type "class", while "search Foo
    // Bar" fails with "unexpected argument: Bar".
    for (qsizetype i = 1; i < args.size(); ++i) {
        const auto option = options.find(args[i]);
        const auto flag = flags.find(args[i]);
        if (option != options.end() || flag != flags.end()) {
            if (!command->second.contains(args[i]))
                return parsed.Command + u" does not take "_s + args[i];
            seen.append(args[i]);
            // A flag takes no value; an option takes the next word whatever it is, so "--db
            // --root" stores "--root" as the database file.
            if (flag != flags.end())
                *flag->second = true;
            else if (i + 1 >= args.size())
                return args[i] + u" needs a value"_s;
            else
                *option->second = args[++i];
        } else if (!valueSeen && parsed.Command == u"search"_s) {
            parsed.Value = args[i];
            valueSeen = true;
        } else {
            return u"unexpected argument: "_s + args[i];
        }
    }
    if (parsed.Command == u"search"_s && !valueSeen)
        return u"search needs a KEYWORD"_s;
    // seen holds one entry per option given; with --root set, any option besides --root and --db
    // makes it longer than their two counts, e.g. "build --root src --fpc x" gives 2 against 1.
    if (!parsed.Root.isEmpty() && seen.size() > seen.count(u"--root"_s) + seen.count(u"--db"_s))
        return u"build --root takes a folder of units and --db only"_s;
    return {};
}

QSqlDatabase OpenIndex(const QString &databaseFile, bool createIfMissing)
{
    // Without --db the file comes from the DataSource of the Uses.udl link file.
    const QString file = databaseFile.isEmpty()
                             ? DataLink::Read(FileLocations::LinkFile(u"Uses.udl"_s)).DataSource
                             : databaseFile;
    // Only build creates the index and its folder; search passes false, so a missing index is not
    // created.
    if (createIfMissing)
        QDir().mkpath(QFileInfo(file).absolutePath());
    return DataLink::OpenFile(file, ConnectionName, createIfMissing);
}

// The trees --fpc and --lazarus name, else the ones installed here; an error text when none.
QString Trees(const TArguments &args, QList<SourceTree::TTree> &trees)
{
    // When neither tree is named, the installed ones are used, and none found is an error listing
    // the folders searched.
    if (args.FpcRoot.isEmpty() && args.LazarusRoot.isEmpty()) {
        trees = SourceTree::FindInstalledTrees();
        return trees.isEmpty() ? u"no Free Pascal or Lazarus sources found under "_s
                                     + SourceTree::DefaultBases().join(u", "_s)
                                     + u" (Debian: apt-get install fpc-source); "
                                       u"build --root DIR indexes a folder of units"_s
                               : QString();
    }
    // Each named folder must hold a tree of the kind its option names, so Lazarus sources given as
    // --fpc are refused.
    const std::pair<QString, SourceTree::TTreeKind> named[] = {
        {args.FpcRoot, SourceTree::TTreeKind::FreePascal},
        {args.LazarusRoot, SourceTree::TTreeKind::Lazarus}};
    for (const auto &[root, kind] : named) {
        if (root.isEmpty())
            continue;
        const std::optional<SourceTree::TTree> tree = SourceTree::TreeAt(root);
        if (!tree || tree->Kind != kind)
            return (kind == SourceTree::TTreeKind::FreePascal
                        ? u"no Free Pascal sources (rtl/ and packages/) in "_s
                        : u"no Lazarus sources (lcl/) in "_s)
                   + root;
        // Trees are appended Free Pascal first, so a planned unit's Tree index refers into this
        // same list.
        trees.append(*tree);
    }
    return {};
}

QString Target(const TArguments &args, SourceTree::TTarget &target)
{
    // Without --target, the target is the one this machine has.
    if (args.Target.isEmpty()) {
        target = SourceTree::MachineTarget();
        return {};
    }
    const auto parsed = SourceTree::ParseTarget(args.Target);
    if (!parsed)
        return u"--target needs CPU-OS, e.g. x86_64-linux: "_s + args.Target;
    target = *parsed;
    return {};
}

// The first error, from the trees and then from the target, stops planning; the per-tree counts go
// to stderr so stdout stays free for the unit list.
QString Plan(const TArguments &args, QList<SourceTree::TTree> &trees,
             QList<SourceTree::TPlannedUnit> &units)
{
    SourceTree::TTarget target;
    if (QString error = Trees(args, trees); !error.isEmpty())
        return error;
    if (QString error = Target(args, target); !error.isEmpty())
        return error;
    units = SourceTree::PlanUnits(trees, target);
    for (int tree = 0; tree < trees.size(); ++tree) {
        const auto count = std::count_if(units.cbegin(), units.cend(),
                                         [tree](const auto &unit) { return unit.Tree == tree; });
        Err() << trees[tree].Description() << ": " << count << " units for " << target.Text()
              << Qt::endl;
    }
    return {};
}

// Ends the progress line first, then prints the summary to stdout even when the build stopped, so
// the units indexed before the error are still reported.
int Report(const UsesIndex::TBuildResult &result, qsizetype total, const QString &from,
           const QSqlDatabase &db, const QElapsedTimer &clock)
{
    Err() << Qt::endl;
    const QString where = QDir::toNativeSeparators(db.databaseName());
    Out() << "indexed " << result.Units << " of " << total << " units from " << from << " into "
          << where << " in " << QString::number(clock.elapsed() / 1000.0, 'f', 1) << " s"
          << Qt::endl;
    if (result.Error.isEmpty())
        return Found;
    if (result.FailedFile.isEmpty())
        return Fail(result.Error);
    return Fail(u"stopped at "_s + QDir::toNativeSeparators(result.FailedFile) + u": "_s
                + result.Error);
}

UsesIndex::TBuildProgress ShowProgress()
{
    // The timer is captured by value in a mutable lambda, so the returned function keeps its own
    // state; it writes on the first call, on the last (Done equals Total) and otherwise at most
    // every 100 ms, overwriting the line with "\r".
    return [shown = QElapsedTimer()](int Done, int Total, const QString &) mutable {
        if (Done == Total || !shown.isValid() || shown.elapsed() >= 100) {
            Err() << "\rindexing " << Done << '/' << Total << " units" << Qt::flush;
            shown.start();
        }
    };
}

int BuildFolder(const TArguments &args)
{
    // A folder that does not exist fails before any index file is created.
    if (!QFileInfo(args.Root).isDir())
        return Fail(u"no such directory: "_s + args.Root);
    QElapsedTimer clock;
    clock.start();
    QStringList files;
    UsesIndex::CollectFiles(args.Root, u".pas"_s, files);
    QSqlDatabase db = OpenIndex(args.DatabaseFile, true);
    const UsesIndex::TBuildResult result = UsesIndex::AddUnits(db, files, ShowProgress());
    return Report(result, files.size(), QDir::toNativeSeparators(args.Root), db, clock);
}

// The clock starts before planning, so the reported time includes finding the trees and choosing
// their units.
int BuildTrees(const TArguments &args)
{
    QElapsedTimer clock;
    clock.start();
    QList<SourceTree::TTree> trees;
    QList<SourceTree::TPlannedUnit> units;
    if (const QString error = Plan(args, trees, units); !error.isEmpty())
        return Fail(error);
    QSqlDatabase db = OpenIndex(args.DatabaseFile, true);
    const UsesIndex::TBuildResult result =
        SourceTree::AddUnits(db, units, {args.WholeText}, ShowProgress());
    QStringList from;
    for (const SourceTree::TTree &tree : trees)
        from.append(tree.Description());
    return Report(result, units.size(), from.join(u" and "_s), db, clock);
}

int Build(const TArguments &args)
{
    return args.Root.isEmpty() ? BuildTrees(args) : BuildFolder(args);
}

// Plans as build would but writes no index, printing one unit per line as name, a tab, and its
// file.
int Units(const TArguments &args)
{
    QList<SourceTree::TTree> trees;
    QList<SourceTree::TPlannedUnit> units;
    if (const QString error = Plan(args, trees, units); !error.isEmpty())
        return Fail(error);
    for (const SourceTree::TPlannedUnit &unit : units) {
        Out() << unit.Name << '\t' << QDir::toNativeSeparators(unit.Unit.File) << '\n';
        if (!args.Includes)
            continue;
        const SourceTree::TUnitSource source = SourceTree::AssembleUnit(unit.Unit);
        // Every file AssembleUnit returns after the first is printed as an include of the unit;
        // each directive it could not resolve follows with "?".
        for (const QString &file : source.Files.mid(1))
            Out() << "\t+ " << QDir::toNativeSeparators(file) << '\n';
        for (const QString &directive : source.Unresolved)
            Out() << "\t? " << directive << '\n';
    }
    Out() << Qt::flush;
    return Found;
}

int Search(const TArguments &args)
{
    static const std::map<QString, UsesIndex::TSearchType> types{
        {u"all"_s, UsesIndex::TSearchType::All},
        {u"class"_s, UsesIndex::TSearchType::ClassOrRecord},
        {u"function"_s, UsesIndex::TSearchType::Function},
        {u"procedure"_s, UsesIndex::TSearchType::Procedure}};
    const auto type = types.find(args.Type);
    if (type == types.end())
        return Fail(u"unknown --type "_s + args.Type + u" (all, class, function or procedure)"_s);
    const QString keyWord = Trim(args.Value);
    // An empty or blank keyword fails with exit code 2 before the index is opened.
    if (keyWord.isEmpty())
        return Fail(u"请输入搜索的关键词！"_s);

    QSqlDatabase db = OpenIndex(args.DatabaseFile, false);
    const QStringList units = UsesIndex::Search(db, type->second, keyWord);
    // No matching unit prints NotFoundText to stdout and ends with exit code 1.
    if (units.isEmpty()) {
        Out() << UsesIndex::NotFoundText << Qt::endl;
        return NotFound;
    }
    for (const QString &unit : units)
        Out() << unit << '\n';
    Out() << Qt::flush;
    return Found;
}

// Parse accepts only three commands, so anything that is neither build nor units is search; a
// std::exception from any of them becomes an error message and exit code 2.
int Run(const TArguments &args)
{
    try {
        if (args.Command == u"build"_s)
            return Build(args);
        return args.Command == u"units"_s ? Units(args) : Search(args);
    } catch (const std::exception &error) {
        return Fail(QString::fromUtf8(error.what()));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    // The help flag wins wherever it stands, even after a command with otherwise wrong arguments.
    if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s)) {
        Out() << Usage << Qt::flush;
        return Found;
    }
    TArguments args;
    if (const QString error = Parse(arguments, args); !error.isEmpty()) {
        Err() << "declseek-index: " << error << '\n' << Usage << Qt::flush;
        return Failed;
    }
    const int code = Run(args);
    // The connection is closed here, after Run has returned and the QSqlDatabase handles its
    // commands held are gone.
    DataLink::Close(ConnectionName);
    return code;
}
