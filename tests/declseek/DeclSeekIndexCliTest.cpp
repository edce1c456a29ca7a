/*
 * Runs the declseek-index program from the binary folder as a child process. Each run is checked
 * for its exit code, its standard output and a fragment of its standard error. Every test gets a
 * fresh fixture folder holding a units directory and a database path. RunIndexTool makes one run,
 * and ExpectEach passes a table of TCliCase rows through it. The tables cover build, units and
 * search, plus bad command lines. Exit code 0 means results were found, 1 means no match, and 2
 * means the input or the setup was refused.
 */
#include "DeclSeekFixture.h"
#include "IndexExample.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Blocks until the tool exits or 60000 ms pass. It returns stdout with its lines sorted and stderr
// as printed, so callers can compare output exactly even though the order of units is not fixed.
TRun RunIndexTool(const QStringList &arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("TALVIK_BIN_DIR") + u"/declseek-index"_s, arguments);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. After a timeout, whatever was captured is still returned.
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(u' ').toStdString();
    // The build stores the units in the order the file system lists them: compare lines as a set.
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    // The last element is left out of the sort. When output ends with a newline, split yields a
    // trailing empty string, and keeping it last keeps the final newline on join. Example:
    // "Beta\nAlpha\n" splits to ["Beta","Alpha",""], sorts to ["Alpha","Beta",""] and joins to
    // "Alpha\nBeta\n".
    std::sort(lines.begin(), lines.end() - 1);
    // Stderr carries progress and error text in the order printed, so tests only look for
    // fragments of it.
    return {process.exitCode(), lines.join(u'\n'),
            QString::fromUtf8(process.readAllStandardError())};
}

// One call of the tool: what it exits with, prints, and says among its errors.
struct TCliCase {
    QStringList Arguments;
    int ExitCode;
    QString Out;
    QString ErrPart;
};

// Takes the table by array reference so a braced list of rows works without naming a size. Every
// row is run even after an earlier one fails, because the checks are EXPECTs.
template <size_t N>
void ExpectEach(const TCliCase (&cases)[N])
{
    for (const TCliCase &c : cases) {
        const TRun run = RunIndexTool(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode)
            << c.Arguments.join(u' ').toStdString() << run.Err.toStdString();
        EXPECT_EQ(run.Out, c.Out) << c.Arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.Err.contains(c.ErrPart)) << run.Err.toStdString();
    }
}

class DeclSeekIndexCliTest : public ::testing::Test {
protected:
    TDeclSeekFixture Fixture;
    // Members are initialised in declaration order, so Db and Units can read Fixture only because
    // it is declared above them.
    QString Db = Fixture.DatabaseFile();
    QString Units = Fixture.Dir.filePath(u"units"_s);
};

TEST_F(DeclSeekIndexCliTest, BuildCountsTheUnitsAndSearchPrintsOnePerLine)
{
    const TRun build = RunIndexTool({u"build"_s, u"--root"_s, Units, u"--db"_s, Db});
    EXPECT_EQ(build.ExitCode, 0) << build.Err.toStdString();
    // Only the start and the trimmed end of the summary are fixed; the path and the figure between
    // them vary from run to run.
    EXPECT_TRUE(build.Out.startsWith(u"indexed 4 of 4 units from "_s)) << build.Out.toStdString();
    EXPECT_TRUE(build.Out.trimmed().endsWith(u" s"_s)) << build.Out.toStdString();
    EXPECT_TRUE(build.Err.contains(u"4/4"_s)) << build.Err.toStdString();

    // Exit codes in this table: 0 for hits, one unit per line, sorted. 1 for no match, with a
    // single message line on stdout. 2 for refused input, with nothing on stdout. The keyword "
    // Compute " still finds two units, so surrounding blanks are dropped, while an all-blank
    // keyword is refused.
    const TCliCase cases[] = {
        {{u"search"_s, u"TAlpha"_s, u"--db"_s, Db}, 0, u"Alpha\nBeta\n"_s, {}},
        {{u"search"_s, u"--type"_s, u"function"_s, u" Compute "_s, u"--db"_s, Db},
         0,
         u"Alpha\nGamma\n"_s,
         {}},
        {{u"search"_s, u"GetValue"_s, u"--type"_s, u"class"_s, u"--db"_s, Db},
         1,
         u"没有找到！可能是自定义的！\n"_s,
         {}},
        {{u"search"_s, u"   "_s, u"--db"_s, Db}, 2, {}, u"请输入搜索的关键词！"_s},
        {{u"search"_s, u"TAlpha"_s, u"--type"_s, u"record"_s, u"--db"_s, Db},
         2,
         {},
         u"unknown --type record"_s},
        {{u"search"_s, u"TAlpha"_s, u"--db"_s, Db + u".none"_s},
         2,
         {},
         u"database file not found"_s},
        {{u"search"_s}, 2, {}, u"usage:"_s},
        {{u"build"_s, u"--root"_s, Units + u"/none"_s, u"--db"_s, Db},
         2,
         {},
         u"no such directory"_s},
        {{u"frob"_s}, 2, {}, u"unknown command: frob"_s},
        {{}, 2, {}, u"usage:"_s},
    };
    ExpectEach(cases);
}

TEST_F(DeclSeekIndexCliTest, BuildNamesTheFileThatStoppedIt)
{
    const QString broken = Fixture.Dir.filePath(u"units/Broken.pas"_s);
    // A symbolic link to a path that doesn't exist appears in the directory listing but can't be
    // opened. The build must then stop with code 2 and name that file.
    ASSERT_TRUE(
        QFile::link(Fixture.Dir.filePath(u"nowhere"_s), broken)); // listed, but cannot be read
    const TRun build = RunIndexTool({u"build"_s, u"--root"_s, Units, u"--db"_s, Db});
    EXPECT_EQ(build.ExitCode, 2);
    EXPECT_TRUE(build.Err.contains(u"stopped at "_s + broken)) << build.Err.toStdString();
}

TEST_F(DeclSeekIndexCliTest, BuildIndexesTheTreesItIsGiven)
{
    // The tree folder comes from the build as a macro; the same arguments in from are reused for
    // build and for units.
    const QString trees = QStringLiteral(DECLSEEK_TEST_TREES);
    const QString fpc = trees + u"/fpcsrc/3.2.2"_s;
    const QString lazarus = trees + u"/lazarus/2.2.6"_s;
    const QStringList from{u"--fpc"_s, fpc,           u"--lazarus"_s,
                           lazarus,    u"--target"_s, u"x86_64-linux"_s};
    const TRun build = RunIndexTool(QStringList{u"build"_s, u"--db"_s, Db} + from);
    EXPECT_EQ(build.ExitCode, 0) << build.Err.toStdString();
    // 18 is the sum of the per-tree counts checked on stderr below: 11 units from the Free Pascal
    // tree and 7 from the Lazarus tree.
    EXPECT_TRUE(build.Out.startsWith(u"indexed 18 of 18 units from Free Pascal 3.2.2 ("_s + fpc
                                     + u") and Lazarus 2.2.6 ("_s + lazarus + u") into "_s))
        << build.Out.toStdString();
    EXPECT_TRUE(
        build.Err.contains(u"Free Pascal 3.2.2 ("_s + fpc + u"): 11 units for x86_64-linux\n"_s))
        << build.Err.toStdString();
    EXPECT_TRUE(build.Err.contains(u"): 7 units for x86_64-linux\n"_s)) << build.Err.toStdString();

    // The units listing prints each unit as name, tab and file. Each include file it pulls in
    // follows on its own line, starting with a tab and "+ ".
    const TRun units = RunIndexTool(QStringList{u"units"_s, u"--includes"_s} + from);
    for (const QString &line :
         QStringList{u"Classes\t"_s + fpc + u"/rtl/unix/classes.pp\n"_s,
                     u"\t+ "_s + fpc + u"/rtl/objpas/classes/classesh.inc\n"_s})
        EXPECT_TRUE(units.Out.contains(line)) << units.Out.toStdString();

    // The refused rows include each tree passed as the other kind, a target without a CPU, and
    // --root mixed with tree options. Options a command does not take are refused too.
    const TCliCase cases[] = {
        {{u"search"_s, u"Format"_s, u"--type"_s, u"function"_s, u"--db"_s, Db},
         0,
         u"SysUtils\n"_s,
         {}},
        {{u"search"_s, u"TDialog"_s, u"--db"_s, Db}, 1, u"没有找到！可能是自定义的！\n"_s, {}},
        {{u"build"_s, u"--fpc"_s, lazarus, u"--db"_s, Db + u"2"_s},
         2,
         {},
         u"no Free Pascal sources (rtl/ and packages/) in "_s + lazarus},
        {{u"build"_s, u"--lazarus"_s, fpc, u"--db"_s, Db + u"2"_s},
         2,
         {},
         u"no Lazarus sources (lcl/) in "_s + fpc},
        {{u"units"_s, u"--fpc"_s, fpc, u"--target"_s, u"linux"_s},
         2,
         {},
         u"--target needs CPU-OS, e.g. x86_64-linux: linux"_s},
        {{u"build"_s, u"--root"_s, Units, u"--fpc"_s, fpc},
         2,
         {},
         u"build --root takes a folder of units and --db only"_s},
        {{u"units"_s, u"--db"_s, Db}, 2, {}, u"units does not take --db"_s},
        {{u"search"_s, u"TAlpha"_s, u"--whole-text"_s},
         2,
         {},
         u"search does not take --whole-text"_s},
    };
    ExpectEach(cases);
    // The refused build rows point at Db + "2"; no database file may be left behind by them.
    EXPECT_FALSE(QFileInfo::exists(Db + u"2"_s)); // nothing is made when there is nothing to index
}

TEST_F(DeclSeekIndexCliTest, WithoutDbTheLinkFileBesideTheProgramIsUsed)
{
    const TIndexExample example = IndexExample();
    // With no --db, the index file next to the program is used. Which keyword and unit to expect
    // depends on how that index was built, which IndexExample chooses at compile time.
    const TRun run = RunIndexTool({u"search"_s, example.KeyWord, u"--type"_s, u"class"_s});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, example.Unit + u'\n');
}

} // namespace
