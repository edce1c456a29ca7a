/*
 * Selects the unit files of a Lazarus tree for one target by reading the tree's .lpk package files
 * as XML. The reader first indexes the .lpk files that UsesIndex::CollectFiles finds under the
 * root by lower-cased package name, then walks from the LCL package through its required packages
 * depth-first, so each required package's units are appended before those of the package that
 * needs it. In a package whose search paths use the widget-set macro, units in another widget
 * set's subfolder are skipped. Each unit found is paired with include folders built from the
 * package's IncludeFiles, with the target's macros filled in, plus the package's own folder.
 */
#include "declseek/LazarusTreeUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using SourceTree::TTarget;
using SourceTree::TTreeUnit;

namespace LazarusTree {
namespace {

// Marks per-widget-set folders in a package's search paths: its presence turns on the subfolder
// filter in Add, and Dirs replaces it with the chosen widget set.
const QString WidgetSetMacro = u"$(LCLWidgetType)"_s;

// One entry of a package's Files list; ReadPackage keeps only entries that carry a UnitName, so
// plain include or resource files are dropped.
struct TPackageFile {
    QString File; // relative to the package's folder
    QString UnitName;
};

struct TPackage {
    QString Name;
    QString Dir;
    QStringList Required;
    QList<TPackageFile> Units;
    QString IncludeFiles; // folders separated by ";", with macros
    QString OtherUnitFiles;
};

// The parts of a .lpk file the units depend on; with NameOnly it stops at the package's name.
TPackage ReadPackage(const QString &file, bool NameOnly = false)
{
    TPackage package;
    package.Dir = QFileInfo(file).path();
    // A file that cannot be opened gives a package with only Dir set, and an empty Name makes the
    // constructor skip it.
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return package;
    QXmlStreamReader xml(&source);
    // Stack of the open element names; the tests below look at the last two or three, e.g. for
    // Files/Item1/Filename the grandparent is Files.
    QStringList path;
    TPackageFile item;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // At an end tag the closing element is still on the stack, so a parent of Files means an
        // ItemN is closing: its collected entry is stored and reset for the next one.
        if (token == QXmlStreamReader::EndElement) {
            if (path.size() >= 2 && path[path.size() - 2] == u"Files"_s) {
                if (!item.UnitName.isEmpty())
                    package.Units.append(item);
                item = {};
            }
            if (!path.isEmpty())
                path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        path.append(xml.name().toString());
        const QString value = xml.attributes().value(u"Value"_s).toString();
        const QString parent = path.size() >= 2 ? path[path.size() - 2] : QString();
        const QString element = path.last();
        // With NameOnly the loop stops at the package name, so the constructor reads no more of
        // each file than that.
        if (element == u"Name"_s && parent == u"Package"_s) {
            package.Name = value;
            if (NameOnly)
                break;
        } else if (element == u"PackageName"_s && path.size() >= 3
                   && path[path.size() - 3] == u"RequiredPkgs"_s) {
            package.Required.append(value);
        } else if (path.size() >= 3 && path[path.size() - 3] == u"Files"_s) {
            if (element == u"Filename"_s)
                item.File = value;
            else if (element == u"UnitName"_s)
                item.UnitName = value;
        } else if (parent == u"SearchPaths"_s && element == u"IncludeFiles"_s) {
            package.IncludeFiles = value;
        } else if (parent == u"SearchPaths"_s && element == u"OtherUnitFiles"_s) {
            package.OtherUnitFiles = value;
        }
    }
    return package;
}

// Any OS missing from this list counts as Unix, including names not known here, and Dirs then
// gives "unix" for $(SrcOS).
bool IsUnixOs(const QString &os)
{
    static const QSet<QString> others{u"win32"_s, u"win64"_s,   u"wince"_s,   u"amiga"_s,
                                      u"aros"_s,  u"morphos"_s, u"go32v2"_s,  u"msdos"_s,
                                      u"os2"_s,   u"emx"_s,     u"embedded"_s};
    return !others.contains(os);
}

class TLazarusReader {
public:
    TLazarusReader(const QString &root, const TTarget &target)
        : FTarget(target), FWidgetSet(DefaultWidgetSet(target.Os))
    {
        QStringList files;
        UsesIndex::CollectFiles(root, u".lpk"_s, files);
        files.sort(); // the first of two packages with one name, whatever the file system lists
        for (const QString &file : files) {
            // Lower-cased because Add looks names up without regard to case; after the sort, the
            // first file found for a name is the one kept.
            const QString name = ReadPackage(file, true).Name.toLower();
            if (!name.isEmpty() && !FPackageFiles.contains(name))
                FPackageFiles.insert(name, file);
        }
    }

    // The package and the ones it requires, those first.
    void Add(const QString &name, QList<TTreeUnit> &units)
    {
        const QString key = name.toLower();
        // FVisited keeps a package that is reached twice, through shared or circular requirements,
        // from being read and listed again.
        if (FVisited.contains(key) || !FPackageFiles.contains(key))
            return; // not of this tree: Free Pascal's packages come from Free Pascal's tree
        FVisited.insert(key);
        const TPackage package = ReadPackage(FPackageFiles.value(key));
        // Recursing before listing this package's own units is what puts required packages first.
        for (const QString &required : package.Required)
            Add(required, units);
        const bool perWidgetSet = package.IncludeFiles.contains(WidgetSetMacro)
                                  || package.OtherUnitFiles.contains(WidgetSetMacro);
        const QStringList includeDirs = Dirs(package);
        for (const TPackageFile &file : package.Units) {
            const QString relative = QDir::fromNativeSeparators(file.File);
            // Only files in a subfolder are filtered, by their first path segment: with gtk2 as
            // widget set, "win32/a.pp" is skipped while "gtk2/a.pp" and a top-level "a.pp" are
            // kept.
            if (perWidgetSet && relative.contains(u'/')
                && relative.section(u'/', 0, 0) != FWidgetSet)
                continue; // another widget set's unit
            // Listed files that FindFile cannot locate in the tree are dropped silently.
            if (const QString found = SourceTree::FindFile(package.Dir, relative); !found.isEmpty())
                units.append({found, includeDirs});
        }
        // The unit Lazarus writes for the package itself, which uses all of its units.
        if (const QString main = SourceTree::FindFile(package.Dir, package.Name + u".pas"_s);
            !main.isEmpty())
            units.append({main, includeDirs});
    }

private:
    QStringList Dirs(const TPackage &package) const
    {
        QStringList dirs;
        // E.g. "include;$(LCLWidgetType)" with widget set gtk2 gives <package>/include and
        // <package>/gtk2, then the package folder itself.
        for (QString dir : package.IncludeFiles.split(u';', Qt::SkipEmptyParts)) {
            dir.replace(WidgetSetMacro, FWidgetSet);
            dir.replace(u"$(TargetOS)"_s, FTarget.Os);
            dir.replace(u"$(TargetCPU)"_s, FTarget.Cpu);
            dir.replace(u"$(SrcOS)"_s, IsUnixOs(FTarget.Os) ? u"unix"_s : u"win"_s);
            if (!dir.contains(u"$("_s)) // a macro of the IDE's: no folder of the tree
                dirs.append(QDir::cleanPath(QDir(package.Dir).filePath(dir)));
        }
        // The package's own folder always comes last, after the folders from its search path.
        dirs.append(package.Dir);
        return dirs;
    }

    TTarget FTarget;
    QString FWidgetSet;
    QHash<QString, QString> FPackageFiles; // lower-case package name → its .lpk
    QSet<QString> FVisited;
};

} // namespace

// Any OS not named below, Linux and the BSDs among them, gets gtk2.
QString DefaultWidgetSet(const QString &Os)
{
    if (Os == u"win32"_s || Os == u"win64"_s)
        return u"win32"_s;
    if (Os == u"wince"_s)
        return u"wince"_s;
    if (Os == u"darwin"_s)
        return u"cocoa"_s;
    if (Os == u"amiga"_s || Os == u"aros"_s || Os == u"morphos"_s)
        return u"mui"_s;
    return u"gtk2"_s;
}

QList<TTreeUnit> SelectUnits(const QString &Root, const TTarget &Target)
{
    QList<TTreeUnit> units;
    // The LCL package is the only root, so packages of the tree it does not reach through its
    // requirements are never listed.
    TLazarusReader(Root, Target).Add(u"LCL"_s, units);
    return units;
}

} // namespace LazarusTree
