/*
 * Gives the program's directory with a trailing forward slash, or instead a mutex-guarded override
 * set by SetOverride.
 */
#include "platform/core/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>

#include <mutex>

namespace {
std::mutex overrideLock;
QString overrideDir;

QString WithSlash(QString dir)
{
    dir = QDir::fromNativeSeparators(dir);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}
} // namespace

QString ProgramDir::Path()
{
    {
        const std::lock_guard<std::mutex> locker(overrideLock);
        if (!overrideDir.isEmpty())
            return overrideDir;
    }
    return WithSlash(QCoreApplication::applicationDirPath());
}

void ProgramDir::SetOverride(const QString &dir)
{
    const std::lock_guard<std::mutex> locker(overrideLock);
    // Normalised once here, so "/opt/prog" is stored as "/opt/prog/"; an empty directory clears
    // the override.
    overrideDir = dir.isEmpty() ? QString() : WithSlash(dir);
}
