#pragma once

#include "declseek/PascalTextUnit.h"
#include "declseek/UsesIndexUnit.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The Pascal source trees a Linux machine installs (Free Pascal's, Debian fpc-source; Lazarus's,
// lazarus-src) and the units in them that a program for one target can use: each unit once,
// under the name its uses clauses give it, with its include files in place.
namespace SourceTree {

// A compiler target in Free Pascal's words: CPU "x86_64", "i386", "aarch64"…; OS "linux", "win64"…
struct TTarget {
    QString Cpu;
    QString Os;
    QString Text() const { return Cpu + u'-' + Os; }
};
// The machine this program runs on.
TTarget MachineTarget();
// "CPU-OS", e.g. "x86_64-linux".
std::optional<TTarget> ParseTarget(const QString &Text);

enum class TTreeKind { FreePascal, Lazarus };

struct TTree {
    TTreeKind Kind = TTreeKind::FreePascal;
    QString Root;
    QString Version; // the name of a version folder, else empty
    QString Description() const;
};

// The folders distributions install the trees in, version folders inside them included.
QStringList DefaultBases();
// Whether Dir is a tree's root (rtl/ and packages/; lcl/), and which.
std::optional<TTree> TreeAt(const QString &Dir);
// The newest Free Pascal tree and the newest Lazarus tree under Bases, in that order.
QList<TTree> FindInstalledTrees(const QStringList &Bases = DefaultBases());

// Name (a relative path) in Dir as written, else in lower or upper case, as the compiler looks
// on a file system that tells cases apart; empty when none is there.
QString FindFile(const QString &Dir, const QString &Name);

struct TTreeUnit {
    QString File;            // the unit's source file
    QStringList IncludeDirs; // searched, in order, after the folder of the file that includes
};

// The units the compiler uses for Target, as the tree's build files select them.
QList<TTreeUnit> SelectUnits(const TTree &Tree, const TTarget &Target);

struct TUnitSource {
    QString Text;                     // the unit with its include files in place
    QStringList Files;                // the unit's file, then every include file, each once
    QStringList Unresolved;           // include directives no file was found for
    QList<PascalText::TMacro> Macros; // the unit's macros, in the order they are defined
};
// Each include file is put in place at its first directive only; a later directive for the
// same file, or one inside it for itself, stays as written.
TUnitSource AssembleUnit(const TTreeUnit &Unit);

struct TPlannedUnit {
    QString Name;
    TTreeUnit Unit;
    int Tree = 0; // index into the trees planned
};
// The units of the trees, each name once: the first file of a tree wins, and a later tree's unit
// shadows an earlier tree's (a program's package paths come before the compiler's own, so an LCL
// program's "Dialogs" is Lazarus's, not Free Vision's). A unit is named as its header writes it,
// or, for a header in lower case only, as the trees' uses clauses mostly do.
QList<TPlannedUnit> PlanUnits(const QList<TTree> &Trees, const TTarget &Target);

struct TTreeBuildOptions {
    bool WholeText = false; // store every line, not only the lines a search can match
};

// Stores the planned units; the index rows are the units' names and texts.
UsesIndex::TBuildResult AddUnits(QSqlDatabase &Db, const QList<TPlannedUnit> &Units,
                                 const TTreeBuildOptions &Options = {},
                                 const UsesIndex::TBuildProgress &Progress = {});

} // namespace SourceTree
