// The installed-sources index: Pascal text reading, unit selection per target from the build
// files of two small trees laid out as Free Pascal's and Lazarus's are (trees/), include files
// put in place, and what a search finds in the index built from them. The last tests read the
// Free Pascal sources installed on this machine, and skip where there are none.
#include "DeclSeekFixture.h"

#include "declseek/FpcTreeUnit.h"
#include "declseek/PascalTextUnit.h"
#include "declseek/SourceTreeUnit.h"
#include "platform/core/AnsiCodePage.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSet>

using namespace Qt::StringLiterals;
using SourceTree::TTarget;
using UsesIndex::TSearchType;

namespace {

// Two small trees laid out like the real ones; paths in the expectations are written relative to
// Trees.
const QString Trees = QStringLiteral(DECLSEEK_TEST_TREES);
const QString FpcRoot = Trees + u"/fpcsrc/3.2.2"_s;
const QString LazarusRoot = Trees + u"/lazarus/2.2.6"_s;

QList<SourceTree::TTree> FixtureTrees()
{
    // Dereferences both results, so both roots must be recognised as trees; the Free Pascal tree
    // is listed first.
    return {*SourceTree::TreeAt(FpcRoot), *SourceTree::TreeAt(LazarusRoot)};
}

// "Name=relative file" of every planned unit, paths relative to the trees folder.
QStringList Plan(const QList<SourceTree::TTree> &trees, const TTarget &target)
{
    QStringList plan;
    // Keeps PlanUnits' order, and QStringList equality is order-sensitive, so the tests below
    // check the order as well as the choice. Relative paths keep expectations independent of where
    // the checkout lies.
    for (const SourceTree::TPlannedUnit &unit : SourceTree::PlanUnits(trees, target))
        plan.append(unit.Name + u'=' + QDir(Trees).relativeFilePath(unit.Unit.File));
    return plan;
}

TEST(PascalTextTest, UnitHeaderNameSkipsCommentsAndDirectives)
{
    // Cases: comments of all three Pascal kinds and directives are skipped. Conditionals are not
    // evaluated, so pipesipc is still found inside {$ifdef}. Dotted names are kept, and the
    // trailing platform hint is dropped. A program or library header gives an empty name, and a
    // later "unit" is not taken.
    const struct {
        QString Text;
        QString Name;
    } cases[] = {
        {u"{ unit Wrong; }\n// unit Wrong;\n{$mode objfpc}\nunit Classes;"_s, u"Classes"_s},
        {u"(* unit Wrong; *)\r\nUNIT System.SysUtils platform;"_s, u"System.SysUtils"_s},
        {u"{$define ipcunit}{$ifdef ipcunit}unit pipesipc;{$endif}"_s, u"pipesipc"_s},
        {u"program fpmake;\nuses fpmkunit;"_s, QString()},
        {u"library Lib; unit Wrong;"_s, QString()},
        {u"{ no unit at all }"_s, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PascalText::UnitHeaderName(c.Text), c.Name) << c.Text.toStdString();
}

TEST(PascalTextTest, UsesNamesAreTheNamesOfEveryUsesClause)
{
    // Names come from both interface and implementation clauses, in text order and with the case
    // as written. Names inside {$ifdef} are kept, "in 'foo.pas'" is dropped, and uses inside a
    // comment or a string literal are ignored.
    const QString text = u"unit A;\ninterface\nuses\n  SysUtils, {$ifdef unix} BaseUnix, {$endif}\n"
                         u"  System.Types, Foo in 'foo.pas' { uses Hidden };\n"
                         u"const S = 'uses Quoted;';\nimplementation\nuses classes;\nend."_s;
    EXPECT_EQ(
        PascalText::UsesNames(text),
        (QStringList{u"SysUtils"_s, u"BaseUnix"_s, u"System.Types"_s, u"Foo"_s, u"classes"_s}));
}

TEST(PascalTextTest, IncludeDirectivesAreTheFilesTheCompilerReads)
{
    // {$I+} and {$I-} are switches, not includes, and %FPCVERSION% inserts a value, not a file, so
    // all three yield nothing. Quotes around a name are removed, and the (*$i *) form counts.
    // Directives inside comments or string literals are skipped. Start and End must span text
    // containing the file name.
    const QString text = u"{$i a.inc}{$I+}{$I-}{$i %FPCVERSION%}{$INCLUDE 'with blank.inc'}\n"
                         u"(*$i b*) // {$i commented.inc}\n{ {$i nested.inc} }\n"
                         u"s := '{$i quoted.inc}'; {$ifdef x}{$Include c.pp}{$endif}"_s;
    QStringList files;
    for (const PascalText::TIncludeDirective &directive : PascalText::Directives(text).Includes) {
        files.append(directive.FileName);
        EXPECT_TRUE(text.sliced(directive.Start, directive.End - directive.Start)
                        .contains(directive.FileName));
    }
    EXPECT_EQ(files, (QStringList{u"a.inc"_s, u"with blank.inc"_s, u"b"_s, u"c.pp"_s}));
}

TEST(PascalTextTest, MacrosAreReadAndExpandedAsTheCompilerDoes)
{
    // Only definitions with := become macros: Plain has no value and is left out. Blanks around
    // the value are trimmed, as with " A.B ", and a definition inside a // comment is ignored.
    const QString text = u"{$macro on}{$define nameMacro:=TProcess}{$DEFINE Other := A.B }\n"
                         u"{$define Plain}(*$define star:=Other*)// {$define no:=x}\n"_s;
    const QList<PascalText::TMacro> macros = PascalText::Directives(text).Macros;
    QStringList found;
    for (const PascalText::TMacro &macro : macros)
        found.append(macro.Name + u'=' + macro.Value);
    EXPECT_EQ(found, (QStringList{u"nameMacro=TProcess"_s, u"Other=A.B"_s, u"star=Other"_s}));
    // Each line that uses a macro is kept, and its expanded copy is added right after it.
    // Expansion repeats, so star becomes Other and then A.B. Names match whole identifiers
    // regardless of case, so NameMacro matches nameMacro but TNameMacroList is left alone.
    EXPECT_EQ(PascalText::WithMacrosExpanded(u"  NameMacro = class;\r\n  TNameMacroList = star;"_s,
                                             macros),
              u"  NameMacro = class;\r\n  TProcess = class;\r\n"
              u"  TNameMacroList = star;\n  TNameMacroList = A.B;\n"_s);
}

TEST(PascalTextTest, DecodeReadsUtf8AndFallsBackToTheAnsiCodePage)
{
    // The fallback code page is process-wide. It is set for this test and reset to empty at the
    // end so later tests decode with the default. A UTF-8 BOM is stripped; bytes that are not
    // valid UTF-8 are read through the set code page.
    AnsiCodePage::SetName("GBK");
    EXPECT_EQ(PascalText::Decode("// \xC3\xA4 x"), u"// ä x"_s);
    EXPECT_EQ(PascalText::Decode("\xEF\xBB\xBFunit A;"), u"unit A;"_s);
    EXPECT_EQ(PascalText::Decode("// \xD6\xD0"), u"// 中"_s); // not UTF-8
    AnsiCodePage::SetName({});
}

TEST(SourceTreeTest, CanonicalLineIsTheFormThePatternsExpect)
{
    const struct {
        QString Line;
        QString Canonical;
    } cases[] = {
        {u"Function Format (Const Fmt : String) : String;"_s,
         u" Function Format(Const Fmt : String) : String;"_s},
        {u"  TPoint  ="_s, u" TPoint = "_s},
        {u"\t\tTRect ="_s, u" TRect = "_s},
        {u"TFoo=class(TBar)"_s, u" TFoo = class(TBar)"_s},
        {u"\tTDictionary<TKey, TValue> = class(TEnumerable<TPair<TKey, TValue>>)"_s,
         u" TDictionary = class(TEnumerable<TPair<TKey, TValue>>)"_s},
        {u"  generic TFPGList<T: class>=class(TFPSList)"_s,
         u" generic TFPGList = class(TFPSList)"_s},
        {u"  x := a<=b; if c <> d then Foo (e)"_s, u" x := a<=b; if c <> d then Foo(e)"_s},
        {u"  if a<b then y := (z)"_s, u" if a<b then y := (z)"_s},
        {u"  TSet = (one, two);"_s, u" TSet = (one, two);"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UsesIndex::CanonicalLine(c.Line), c.Canonical) << c.Line.toStdString();
}

TEST(SourceTreeTest, IndexedTextKeepsWhatASearchCanMatch)
{
    // With false, only search prefixes survive. For example, "  TFoo = class(TBar) // a class"
    // becomes "  TFoo = ", and Format appears as written and in canonical form, both cut after
    // "(". With true, every line up to the NUL is kept, a lone \r counts as a line end, and every
    // line ends in \r\n. Canonical copies follow the Format and TRect lines. In both modes
    // TAfterNul is gone.
    const QString text = u"unit A;\r\n  TFoo = class(TBar) // a class\r\nbegin\n"
                         u"Function Format (Const Fmt : String) : String;\n"
                         u"  x := Foo (1);\r  TRect =\n  Ends\0 TAfterNul = 1\n"_s;
    EXPECT_EQ(UsesIndex::IndexedText(text, false),
              u"  TFoo = \r\nFunction Format (\r\n Function Format(\r\n TRect = \r\n"_s);
    EXPECT_EQ(UsesIndex::IndexedText(text, true),
              u"unit A;\r\n  TFoo = class(TBar) // a class\r\nbegin\r\n"
              u"Function Format (Const Fmt : String) : String;\r\n"
              u" Function Format(Const Fmt : String) : String;\r\n"
              u"  x := Foo (1);\r\n  TRect =\r\n TRect = \r\n  Ends\r\n"_s);
}

TEST(SourceTreeTest, TheTreesBuildFilesChooseTheUnitsOfTheTarget)
{
    const struct {
        QString Target;
        QStringList Plan;
    } cases[] = {
        {u"x86_64-linux"_s,
         {u"System=fpcsrc/3.2.2/rtl/linux/system.pp"_s,
          u"objpas=fpcsrc/3.2.2/rtl/objpas/objpas.pp"_s,
          u"SysUtils=fpcsrc/3.2.2/rtl/unix/sysutils.pp"_s, // as the uses clauses write it
          u"Classes=fpcsrc/3.2.2/rtl/unix/classes.pp"_s,   // not rtl/win's
          u"x86=fpcsrc/3.2.2/rtl/unix/x86.pp"_s,           // ifeq ($(ARCH),x86_64)
          u"Types=fpcsrc/3.2.2/rtl/objpas/types.pp"_s,
          u"cpall=fpcsrc/3.2.2/rtl/charmaps/cpall.pas"_s,
          u"cp1252=fpcsrc/3.2.2/rtl/charmaps/cp1252.pas"_s, // beside the unit that uses it
          u"contnrs=fpcsrc/3.2.2/packages/fcl-base/src/contnrs.pp"_s,
          u"syncobjs=fpcsrc/3.2.2/packages/fcl-base/src/unix/syncobjs.pp"_s,
          u"x86only=fpcsrc/3.2.2/packages/fcl-base/src/x86only.pp"_s,
          u"LazUTF8=lazarus/2.2.6/components/lazutils/lazutf8.pas"_s,
          u"LazUtils=lazarus/2.2.6/components/lazutils/lazutils.pas"_s,
          u"Forms=lazarus/2.2.6/lcl/forms.pp"_s,
          u"Dialogs=lazarus/2.2.6/lcl/dialogs.pp"_s, // shadows Free Vision's
          u"Interfaces=lazarus/2.2.6/lcl/interfaces/gtk2/interfaces.pp"_s,
          u"Gtk2Int=lazarus/2.2.6/lcl/interfaces/gtk2/gtk2int.pas"_s,
          u"LCL=lazarus/2.2.6/lcl/interfaces/lcl.pas"_s}},
        {u"i386-linux"_s,
         {u"System=fpcsrc/3.2.2/rtl/linux/system.pp"_s,
          u"objpas=fpcsrc/3.2.2/rtl/objpas/objpas.pp"_s,
          u"SysUtils=fpcsrc/3.2.2/rtl/unix/sysutils.pp"_s,
          u"Classes=fpcsrc/3.2.2/rtl/unix/classes.pp"_s, u"mmx=fpcsrc/3.2.2/rtl/i386/mmx.pp"_s,
          u"Types=fpcsrc/3.2.2/rtl/objpas/types.pp"_s,
          u"cpall=fpcsrc/3.2.2/rtl/charmaps/cpall.pas"_s,
          u"cp1252=fpcsrc/3.2.2/rtl/charmaps/cp1252.pas"_s,
          u"contnrs=fpcsrc/3.2.2/packages/fcl-base/src/contnrs.pp"_s,
          u"syncobjs=fpcsrc/3.2.2/packages/fcl-base/src/unix/syncobjs.pp"_s,
          u"x86only=fpcsrc/3.2.2/packages/fcl-base/src/x86only.pp"_s,
          u"LazUTF8=lazarus/2.2.6/components/lazutils/lazutf8.pas"_s,
          u"LazUtils=lazarus/2.2.6/components/lazutils/lazutils.pas"_s,
          u"Forms=lazarus/2.2.6/lcl/forms.pp"_s, u"Dialogs=lazarus/2.2.6/lcl/dialogs.pp"_s,
          u"Interfaces=lazarus/2.2.6/lcl/interfaces/gtk2/interfaces.pp"_s,
          u"Gtk2Int=lazarus/2.2.6/lcl/interfaces/gtk2/gtk2int.pas"_s,
          u"LCL=lazarus/2.2.6/lcl/interfaces/lcl.pas"_s}},
        {u"x86_64-win64"_s, // no rtl/win64/Makefile.fpc in this tree
         {u"contnrs=fpcsrc/3.2.2/packages/fcl-base/src/contnrs.pp"_s,
          u"syncobjs=fpcsrc/3.2.2/packages/fcl-base/src/win/syncobjs.pp"_s,
          u"winreg=fpcsrc/3.2.2/packages/fcl-base/src/winreg.pp"_s,
          u"x86only=fpcsrc/3.2.2/packages/fcl-base/src/x86only.pp"_s,
          u"servicemanager=fpcsrc/3.2.2/packages/fcl-base/src/servicemanager.pp"_s,
          u"win64only=fpcsrc/3.2.2/packages/fcl-base/src/win64only.pp"_s,
          u"comobj=fpcsrc/3.2.2/packages/winunits/src/comobj.pp"_s,
          u"LazUTF8=lazarus/2.2.6/components/lazutils/lazutf8.pas"_s,
          u"LazUtils=lazarus/2.2.6/components/lazutils/lazutils.pas"_s,
          u"Forms=lazarus/2.2.6/lcl/forms.pp"_s, u"Dialogs=lazarus/2.2.6/lcl/dialogs.pp"_s,
          u"Interfaces=lazarus/2.2.6/lcl/interfaces/win32/interfaces.pp"_s,
          u"LCL=lazarus/2.2.6/lcl/interfaces/lcl.pas"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Plan(FixtureTrees(), *SourceTree::ParseTarget(c.Target)), c.Plan)
            << c.Target.toStdString();
    // Without Lazarus, Free Vision's Dialogs is the one.
    EXPECT_TRUE(Plan({*SourceTree::TreeAt(FpcRoot)}, {u"x86_64"_s, u"linux"_s})
                    .contains(u"Dialogs=fpcsrc/3.2.2/packages/fv/src/dialogs.pas"_s));
}

TEST(SourceTreeTest, SetExpressionsOfTheBuildFiles)
{
    // Constants are looked up regardless of case, as AllUnixOSes against allunixoses shows.
    const QHash<QString, QString> constants{{u"allunixoses"_s, u"[Linux,FreeBSD]"_s},
                                            {u"alloses"_s, u"[Low(TOS)..High(TOS)]"_s},
                                            {u"unixlikes"_s, u"AllUnixOSes-[qnx]"_s}};
    // Trace: "[win32]+UnixLikes-[LINUX]" takes UnixLikes as [Linux,FreeBSD]-[qnx], giving {win32,
    // linux, freebsd}, then removes linux, so false. "*" intersects, and parentheses group. An
    // identifier that names no constant, like ComputedAtRunTime, is taken to contain the OS.
    const struct {
        QString Expression;
        bool Linux;
    } cases[] = {
        {u"[linux]"_s, true},
        {u"[Win32, Win64]"_s, false},
        {u"AllOSes-[linux]"_s, false},
        {u"AllOSes-[win32]"_s, true},
        {u"UnixLikes"_s, true},
        {u"[win32]+UnixLikes-[LINUX]"_s, false},
        {u"(AllOSes-AllUnixOSes)+[linux]"_s, true},
        {u"AllOSes*[win32]"_s, false},
        {u"ComputedAtRunTime"_s, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FpcTree::SetContains(c.Expression, u"linux"_s, constants), c.Linux)
            << c.Expression.toStdString();
}

TEST(SourceTreeTest, IncludeFilesArePutInPlaceAsTheCompilerFindsThem)
{
    // Include files are looked up in rtl/inc, the target's CPU folder and the unit's own folder,
    // never another OS's. Directives that name no file stay in the text.
    const auto plan = SourceTree::PlanUnits(FixtureTrees(), {u"x86_64"_s, u"linux"_s});
    const auto unit = [&plan](const QString &name) {
        for (const SourceTree::TPlannedUnit &planned : plan)
            if (planned.Name == name)
                return SourceTree::AssembleUnit(planned.Unit);
        // ADD_FAILURE does not stop the test. The empty TUnitSource then makes the checks below
        // fail rather than crash.
        ADD_FAILURE() << name.toStdString();
        return SourceTree::TUnitSource();
    };
    const SourceTree::TUnitSource system = unit(u"System"_s);
    EXPECT_TRUE(system.Text.contains(u"TDateTime = type Double;"_s)); // rtl/inc
    EXPECT_TRUE(system.Text.contains(u"syscall_nr_read = 0;"_s));     // rtl/linux/x86_64
    EXPECT_TRUE(system.Text.contains(u"function GetProcessID ()"_s)); // the unit's own folder
    EXPECT_FALSE(system.Text.contains(u"TWrongTarget"_s));            // not rtl/win's
    EXPECT_TRUE(system.Text.contains(u"{$I+}\n{$i %FPCVERSION%}"_s)); // no files
    EXPECT_EQ(system.Files.size(), 4);
    EXPECT_TRUE(system.Unresolved.isEmpty()) << system.Unresolved.join(u' ').toStdString();

    const SourceTree::TUnitSource sysutils = unit(u"SysUtils"_s);
    // Format must be found in an include file reached through the -Fi folder of the unit's build
    // rule; a commented-out include stays as text.
    EXPECT_EQ(sysutils.Text.count(u"Function Format (Const Fmt"_s), 2); // its rule's -Fi folder
    EXPECT_TRUE(sysutils.Text.contains(u"// {$i commented.inc}"_s));
    EXPECT_TRUE(sysutils.Unresolved.isEmpty()) << sysutils.Unresolved.join(u' ').toStdString();
}

TEST(SourceTreeTest, MissingAndRecursiveIncludesStayAsWritten)
{
    TDeclSeekFixture fixture;
    // The first {$i self.inc} is replaced by the file. Inside it, the repeat of the same file
    // stays as written, which stops the recursion.
    const QString unit =
        fixture.WriteFile(u"units/a.pp"_s, "unit A;\n{$i self.inc}\n{$i gone.inc}\n");
    fixture.WriteFile(u"units/self.inc"_s, "  TSelf = record end;\n{$i self.inc}\n");
    const SourceTree::TUnitSource source = SourceTree::AssembleUnit({unit, {}});
    EXPECT_EQ(source.Text, u"unit A;\n  TSelf = record end;\n{$i self.inc}\n\n{$i gone.inc}\n"_s);
    // A missing include keeps its directive in the text and is listed as "name (including file)".
    // A missing unit file throws instead.
    EXPECT_EQ(source.Unresolved, QStringList{u"gone.inc ("_s + unit + u')'});
    EXPECT_THROW(SourceTree::AssembleUnit({unit + u".none"_s, {}}), EUsesIndexError);
}

TEST(SourceTreeTest, InstalledTreesAreFoundNewestFirst)
{
    TDeclSeekFixture fixture;
    // Folders with rtl and packages are Free Pascal trees whose version is the folder name, and
    // the newest is found first: 10.0 beats 9.9 and 3.0.4, so the comparison is numeric. "notes"
    // is not a tree at all, and a Lazarus tree (lcl) has no version.
    for (const QString &dir :
         {u"fpc/3.0.4/rtl"_s, u"fpc/3.0.4/packages"_s, u"fpc/10.0/rtl"_s, u"fpc/10.0/packages"_s,
          u"fpc/9.9/rtl"_s, u"fpc/9.9/packages"_s, u"fpc/notes/rtl"_s, u"laz/lcl"_s})
        QDir(fixture.Dir.path()).mkpath(dir);
    const QList<SourceTree::TTree> found = SourceTree::FindInstalledTrees(
        {fixture.Dir.filePath(u"none"_s), fixture.Dir.filePath(u"fpc"_s),
         fixture.Dir.filePath(u"laz"_s)});
    // Exactly one Free Pascal tree, the newest, comes back with the Lazarus tree, and folders that
    // don't exist are skipped.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].Kind, SourceTree::TTreeKind::FreePascal);
    EXPECT_EQ(found[0].Version, u"10.0"_s);
    EXPECT_EQ(found[0].Description(),
              u"Free Pascal 10.0 ("_s + fixture.Dir.filePath(u"fpc/10.0"_s) + u')');
    EXPECT_EQ(found[1].Kind, SourceTree::TTreeKind::Lazarus);
    EXPECT_EQ(found[1].Description(), u"Lazarus ("_s + fixture.Dir.filePath(u"laz"_s) + u')');
    EXPECT_FALSE(SourceTree::TreeAt(fixture.Dir.filePath(u"fpc/notes"_s)));
    EXPECT_TRUE(SourceTree::FindInstalledTrees({fixture.Dir.filePath(u"none"_s)}).isEmpty());
}

TEST(SourceTreeTest, TargetsAreWrittenCpuDashOs)
{
    // Targets are lowercased, and both CPU and OS must be non-empty around the dash.
    EXPECT_EQ(SourceTree::ParseTarget(u"X86_64-Linux"_s)->Text(), u"x86_64-linux"_s);
    for (const QString &bad : {u"linux"_s, u"-linux"_s, u"x86_64-"_s})
        EXPECT_FALSE(SourceTree::ParseTarget(bad)) << bad.toStdString();
    const TTarget machine = SourceTree::MachineTarget();
    EXPECT_FALSE(machine.Cpu.isEmpty());
    EXPECT_FALSE(machine.Os.isEmpty());
}

class SourceTreeIndexTest : public ::testing::Test {
protected:
    // Connections are kept by name, so each test closes "test-source-tree" to let the next one
    // open it again.
    void TearDown() override { DataLink::Close(u"test-source-tree"_s); }

    QSqlDatabase Build(bool WholeText, const QString &file)
    {
        QSqlDatabase db =
            DataLink::OpenFile(Fixture.Dir.filePath(file), u"test-source-tree"_s, true);
        const auto plan = SourceTree::PlanUnits(FixtureTrees(), {u"x86_64"_s, u"linux"_s});
        // Units must equal the planned count, so every planned unit was indexed without error.
        const UsesIndex::TBuildResult result = SourceTree::AddUnits(db, plan, {WholeText});
        EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
        EXPECT_EQ(result.Units, plan.size());
        return db;
    }

    TDeclSeekFixture Fixture;
};

// Search and SearchByScan must give the same units for every row. Empty lists cover names declared
// only in shadowed units, another target's files or another widget set.
TEST_F(SourceTreeIndexTest, SearchesFindTheDeclarationsWhateverTheirStyle)
{
    QSqlDatabase db = Build(false, u"Data/Uses.dat"_s);
    const struct {
        TSearchType Type;
        QString KeyWord;
        QStringList Units;
    } cases[] = {
        {TSearchType::All, u"TStringList"_s, {u"Classes"_s}}, // in an include file
        {TSearchType::ClassOrRecord, u"TThread"_s, {u"Classes"_s}},
        {TSearchType::Function, u"Format"_s, {u"SysUtils"_s}}, // "Function Format (Const"
        {TSearchType::Function, u"IntToStr"_s, {u"SysUtils"_s}},
        {TSearchType::Procedure, u"Halt"_s, {u"System"_s}},
        {TSearchType::Function, u"GetProcessID"_s, {u"System"_s}},
        {TSearchType::ClassOrRecord, u"TRect"_s, {u"Types"_s}},         // "TRect =" ends its line
        {TSearchType::ClassOrRecord, u"TPoint"_s, {u"Types"_s}},        // "TPoint  ="
        {TSearchType::ClassOrRecord, u"TFPHashList"_s, {u"contnrs"_s}}, // generic
        {TSearchType::ClassOrRecord, u"TTabbed"_s, {u"contnrs"_s}},     // a tab before it
        {TSearchType::All, u"TCriticalSection"_s, {u"syncobjs"_s}},
        {TSearchType::All, u"TLocker"_s, {u"syncobjs"_s}}, // through a macro
        {TSearchType::All, u"TApplication"_s, {u"Forms"_s}},
        {TSearchType::Function, u"GetCursorPos"_s, {u"Gtk2Int"_s}},
        {TSearchType::Procedure, u"ShowMessage"_s, {u"Dialogs"_s}},
        {TSearchType::All, u"syscall_nr_read"_s, {u"System"_s}},
        {TSearchType::All, u"TDialog"_s, {}},  // Free Vision's Dialogs is shadowed
        {TSearchType::All, u"TWinOnly"_s, {}}, // another target's Classes
        {TSearchType::All, u"TWinCriticalSection"_s, {}},
        {TSearchType::All, u"TWrongTarget"_s, {}},
        {TSearchType::All, u"TWin32WidgetSet"_s, {}}, // another widget set
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UsesIndex::Search(db, c.Type, c.KeyWord), c.Units) << c.KeyWord.toStdString();
        EXPECT_EQ(UsesIndex::SearchByScan(db, c.Type, c.KeyWord), c.Units)
            << c.KeyWord.toStdString();
    }
}

// Keeping only what a search can match answers every keyword as the whole lines do.
TEST_F(SourceTreeIndexTest, TheSmallIndexAnswersAsTheWholeLinesDo)
{
    // "TFoo = class" holds blanks, so splitting would never produce it; it is added as it stands.
    // Every other keyword is a run between blanks, ';' or ':', plus that run cut before "(" and
    // before "<".
    QSet<QString> keyWords{u"TFoo = class"_s}; // scanned, not looked up
    for (const auto &unit : SourceTree::PlanUnits(FixtureTrees(), {u"x86_64"_s, u"linux"_s})) {
        const QString text = SourceTree::AssembleUnit(unit.Unit).Text;
        for (const QString &run : text.split(QRegularExpression(u"[\\s;:]"_s), Qt::SkipEmptyParts))
            keyWords << run << run.section(u'(', 0, 0) << run.section(u'<', 0, 0);
    }
    keyWords.remove(QString());
    // Iterates the same unchanged set both times, so the two answer lists line up keyword by
    // keyword and type by type.
    const auto answers = [&keyWords](QSqlDatabase db) {
        QList<QStringList> all;
        for (const QString &keyWord : keyWords)
            for (const TSearchType type : {TSearchType::All, TSearchType::ClassOrRecord,
                                           TSearchType::Function, TSearchType::Procedure})
                all.append(UsesIndex::Search(db, type, keyWord));
        return all;
    };
    const QList<QStringList> whole = answers(Build(true, u"Data/Whole.dat"_s));
    // Both builds use the same connection name, so the first must be closed before the second
    // opens.
    DataLink::Close(u"test-source-tree"_s);
    EXPECT_EQ(answers(Build(false, u"Data/Small.dat"_s)), whole);
    // Requires over 40 non-empty answers, so that the equality above isn't only a match of empty
    // lists.
    EXPECT_GT(std::count_if(whole.cbegin(), whole.cend(),
                            [](const QStringList &units) { return !units.isEmpty(); }),
              40);
    QSqlQuery sizes(DataLink::OpenFile(Fixture.Dir.filePath(u"Data/Small.dat"_s),
                                       u"test-source-tree"_s, false));
    ASSERT_TRUE(
        sizes.exec(u"ATTACH '"_s + Fixture.Dir.filePath(u"Data/Whole.dat"_s) + u"' AS whole"_s));
    // Compares the total stored text of the two indexes through an attached database: the small
    // one must be under a quarter of the whole one's size.
    ASSERT_TRUE(sizes.exec(u"SELECT (SELECT sum(length(content)) FROM T_Uses), "
                           u"(SELECT sum(length(content)) FROM whole.T_Uses)"_s));
    ASSERT_TRUE(sizes.next());
    EXPECT_LT(sizes.value(0).toLongLong() * 4, sizes.value(1).toLongLong());
}

// ---- the Free Pascal sources of this machine (Debian: fpc-source) ----

std::optional<SourceTree::TTree> InstalledFreePascal()
{
    // Takes the first Free Pascal tree FindInstalledTrees reports, which lists the newest first.
    for (const SourceTree::TTree &tree : SourceTree::FindInstalledTrees())
        if (tree.Kind == SourceTree::TTreeKind::FreePascal)
            return tree;
    return std::nullopt;
}

// Declares tree and skips the test on machines without Free Pascal sources, so it must come first
// in the test body.
#define SKIP_WITHOUT_FREE_PASCAL(tree)                                                             \
    const std::optional<SourceTree::TTree> tree = InstalledFreePascal();                           \
    if (!tree)                                                                                     \
        GTEST_SKIP() << "no Free Pascal sources installed (Debian: fpc-source)";

TEST(InstalledSourcesTest, TheRunTimeLibraryOfThisMachineIsChosen)
{
    SKIP_WITHOUT_FREE_PASCAL(fpc)
    const TTarget target = SourceTree::MachineTarget();
    QHash<QString, QString> files;
    for (const SourceTree::TPlannedUnit &unit : SourceTree::PlanUnits({*fpc}, target))
        files.insert(unit.Name, QDir(fpc->Root).relativeFilePath(unit.Unit.File));
    // A full run-time library plans more than 500 units. System must come from rtl/<os>, and on
    // Linux Classes and SysUtils from rtl/unix with no Windows unit.
    EXPECT_GT(files.size(), 500);
    const QString osDir = u"rtl/"_s + target.Os + u'/';
    EXPECT_EQ(files.value(u"System"_s), osDir + u"system.pp"_s);
    if (target.Os == u"linux"_s) {
        EXPECT_EQ(files.value(u"Classes"_s), u"rtl/unix/classes.pp"_s);
        EXPECT_EQ(files.value(u"SysUtils"_s), u"rtl/unix/sysutils.pp"_s);
        EXPECT_FALSE(files.contains(u"Windows"_s));
    }
    EXPECT_EQ(files.value(u"StrUtils"_s), u"packages/rtl-objpas/src/inc/strutils.pp"_s);
}

TEST(InstalledSourcesTest, TheWellKnownNamesAreFoundWhereTheyAreDeclared)
{
    SKIP_WITHOUT_FREE_PASCAL(fpc)
    TDeclSeekFixture fixture;
    QList<SourceTree::TPlannedUnit> some;
    // Names are compared lowercased because the uses clauses spell units in mixed case. Only five
    // units are indexed to keep the test short.
    const QSet<QString> names{u"classes"_s, u"sysutils"_s, u"types"_s, u"fgl"_s, u"strutils"_s};
    for (const SourceTree::TPlannedUnit &unit :
         SourceTree::PlanUnits({*fpc}, SourceTree::MachineTarget()))
        if (names.contains(unit.Name.toLower()))
            some.append(unit);
    // One planned unit per name, so none is missing or doubled.
    ASSERT_EQ(some.size(), names.size()) << some.size();
    QSqlDatabase db = DataLink::OpenFile(fixture.DatabaseFile(), u"test-installed"_s, true);
    ASSERT_TRUE(SourceTree::AddUnits(db, some).Error.isEmpty());
    const struct {
        TSearchType Type;
        QString KeyWord;
        QString Unit;
    } cases[] = {
        {TSearchType::All, u"TStringList"_s, u"Classes"_s},
        {TSearchType::All, u"TThread"_s, u"Classes"_s},
        {TSearchType::Function, u"Format"_s, u"SysUtils"_s},
        {TSearchType::Function, u"IntToStr"_s, u"SysUtils"_s},
        {TSearchType::Procedure, u"FreeAndNil"_s, u"SysUtils"_s},
        {TSearchType::ClassOrRecord, u"TRect"_s, u"Types"_s},
        {TSearchType::ClassOrRecord, u"TFPGList"_s, u"FGL"_s},
        {TSearchType::Function, u"ReplaceStr"_s, u"StrUtils"_s},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(UsesIndex::Search(db, c.Type, c.KeyWord).contains(c.Unit, Qt::CaseInsensitive))
            << c.KeyWord.toStdString();
    DataLink::Close(u"test-installed"_s);
}

} // namespace
