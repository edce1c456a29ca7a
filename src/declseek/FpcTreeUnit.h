#pragma once

#include "declseek/SourceTreeUnit.h"

// The units of a Free Pascal source tree that the compiler uses for one target, as the tree's own
// build files select them: rtl/OS/Makefile.fpc for the run-time library, packages/*/fpmake.pp for
// the packages. Each file is read as text, not run: the statements that decide the units (the
// target OSes and CPUs of a package and of each unit, search and include paths, make variables
// under ifeq) are evaluated for the target; a condition these readers cannot decide counts as met.
namespace FpcTree {

QList<SourceTree::TTreeUnit> SelectUnits(const QString &Root, const SourceTree::TTarget &Target);

// Whether a set expression of fpmake.pp ("AllUnixOSes-[darwin]+[win32]") holds Element; Constants
// names the sets it may use (lower-case names).
bool SetContains(const QString &Expression, const QString &Element,
                 const QHash<QString, QString> &Constants);

} // namespace FpcTree
