#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The program's pictures, drawn at run time: a rounded tile in Color with Glyph in white. The tool
// bar shows one per command, the tray the program's own.
QIcon TileIcon(const QString &Glyph, const QColor &Color, int Size = 32);
QIcon ProgramIcon();
