#include "platform/core/FileLocations.h"

#include "platform/core/ProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString Slashed(const QString &dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

// PREFIX/ of an installed copy; empty for any other.
QString InstallPrefix()
{
    QDir bin(ProgramDir::Path());
    if (bin.dirName() != u"bin"_s || !bin.cdUp())
        return {};
    const QString prefix = Slashed(bin.path());
    return QFileInfo(prefix + u"share/talvik"_s).isDir() ? prefix : QString();
}

// Parents included, as the XDG rules ask. A folder that cannot be made is not reported here: the
// file operation that follows fails and says so.
void MakeOwnerOnlyFolder(const QString &dir)
{
    if (QFileInfo(dir).isDir())
        return;
    const QString parent = QFileInfo(dir).path();
    if (parent != dir)
        MakeOwnerOnlyFolder(parent);
    QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// $variable when it names an absolute folder (a relative one is ignored, as the XDG rules say),
// otherwise ~/fallback; with the program's own folder in it, made when missing.
QString MemberFolder(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    const QString base = QDir::isAbsolutePath(value) ? value : QDir::homePath() + u'/' + fallback;
    const QString folder = QDir::cleanPath(base + u"/Talvik"_s);
    MakeOwnerOnlyFolder(folder);
    return Slashed(folder);
}

QString PerMemberOr(const char *variable, const QString &fallback)
{
    return FileLocations::Layout() == FileLocations::TLayout::PerMember
               ? MemberFolder(variable, fallback)
               : ProgramDir::Path();
}

} // namespace

bool FileLocations::Installed()
{
    return !InstallPrefix().isEmpty();
}

FileLocations::TLayout FileLocations::Layout()
{
    return Installed() || !QFileInfo(ProgramDir::Path()).isWritable() ? TLayout::PerMember
                                                                       : TLayout::Portable;
}

QString FileLocations::SharedPath()
{
    const QString prefix = InstallPrefix();
    return prefix.isEmpty() ? ProgramDir::Path() : prefix + u"share/talvik/"_s;
}

QString FileLocations::LibraryPath()
{
    const QString prefix = InstallPrefix();
    return prefix.isEmpty() ? ProgramDir::Path() : prefix + u"lib/talvik/"_s;
}

QString FileLocations::ConfigPath()
{
    return PerMemberOr("XDG_CONFIG_HOME", u".config"_s);
}

QString FileLocations::DataRoot()
{
    return PerMemberOr("XDG_DATA_HOME", u".local/share"_s);
}

QString FileLocations::StatePath()
{
    return PerMemberOr("XDG_STATE_HOME", u".local/state"_s);
}

QString FileLocations::ConfigFile()
{
    const QString file = ConfigPath() + u"Config.dat"_s;
    // Owner-only from the start: the login dialog may remember a login digest in it.
    if (Layout() == TLayout::PerMember && !QFileInfo::exists(file)
        && QFile::copy(SharedPath() + u"Config.dat"_s, file))
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

QString FileLocations::LinkFile(const QString &name)
{
    return SharedPath() + name;
}
