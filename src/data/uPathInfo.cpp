/*
 * Builds each path on demand from ProgramDir and FileLocations. DataPath and ImagePath create
 * their directory on every call, so each data file name built on DataPath also ensures that the
 * Data directory exists.
 */
#include "data/uPathInfo.h"

#include "platform/core/FileLocations.h"
#include "platform/core/ProgramDir.h"

#include <QDir>

using namespace Qt::StringLiterals;

TPathInfo *PathInfo = nullptr;

namespace {
// A directory that cannot be created is not reported: the file operation that follows fails.
QString EnsuredDirectory(const QString &path)
{
    // mkpath also creates missing parent directories and succeeds when the directory is already
    // there; its result is ignored.
    QDir().mkpath(path);
    return path;
}
} // namespace

QString TPathInfo::BinPath() const
{
    return ProgramDir::Path();
}
QString TPathInfo::ImagePath() const
{
    return EnsuredDirectory(FileLocations::DataRoot() + u"Images/"_s);
}
QString TPathInfo::DataPath() const
{
    return EnsuredDirectory(FileLocations::DataRoot() + u"Data/"_s);
}
QString TPathInfo::DownLoadDataFile() const
{
    return DataPath() + u"TempDataFile.dat"_s;
}
QString TPathInfo::QuestionDataFile() const
{
    return DataPath() + u"DataFile.dat"_s;
}
QString TPathInfo::ConfigFile() const
{
    return FileLocations::ConfigFile();
}
QString TPathInfo::MessageDataFile() const
{
    return DataPath() + u"Message.dat"_s;
}
