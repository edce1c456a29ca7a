#pragma once

#include <QFont>
#include <QString>

// The window designs name Windows fonts (Tahoma, 宋体, 微软雅黑). InstallFontSubstitutes maps each
// once, at start-up, to an installed family that covers Chinese, so a label never renders as
// boxes; DesignFont then asks for a design font by its own name.
void InstallFontSubstitutes();
QFont DesignFont(const QString &Family, int PixelSize, bool Bold = false);
