#pragma once

#include "declseek/SourceTreeUnit.h"

// The units of a Lazarus source tree a program for one target can use: the LCL's package
// (lcl/interfaces/lcl.lpk) with the widget set Lazarus picks for the target (gtk2 on Linux) and
// every package it requires that the tree holds, as their .lpk files list them.
namespace LazarusTree {

QList<SourceTree::TTreeUnit> SelectUnits(const QString &Root, const SourceTree::TTarget &Target);

// The widget set the LCL is built with for an OS when none is chosen.
QString DefaultWidgetSet(const QString &Os);

} // namespace LazarusTree
