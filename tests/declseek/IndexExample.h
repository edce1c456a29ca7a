#pragma once

#include <QString>

// A class the build's index (build/bin/Data/Uses.dat) holds, and the one unit that declares it:
// the build makes the index from the Free Pascal sources where it finds them, else from the
// bundled demo units.
struct TIndexExample {
    QString KeyWord;
    QString Unit;
};

inline TIndexExample IndexExample()
{
#ifdef DECLSEEK_INDEX_FROM_SOURCES
    return {QStringLiteral("TStringStream"), QStringLiteral("Classes")};
#else
    return {QStringLiteral("TCircle"), QStringLiteral("Shapes")};
#endif
}
