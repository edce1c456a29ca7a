/*
 * Holds a per-user single-instance lock: on Windows, a named mutex whose earlier existence marks
 * another copy; elsewhere, a non-blocking flock on a lock file in a directory checked to belong to
 * this user alone. The constructor settles the state once, and the destructor releases whatever it
 * holds.
 */
#include "platform/core/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QString FileName(const QString &name)
{
    // Keeps letters, digits, '-' and '.', and replaces every other character with '_', so "my
    // app/1" becomes "my_app_1".
    QString file = name;
    for (QChar &c : file)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'.')
            c = u'_';
    return file;
}

#ifndef Q_OS_WIN
// A lock where others may create or replace files, or behind a link, could be squatted.
QString RuntimeDir()
{
    QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
    if (dir.isEmpty()) {
        // mkdir's result goes unchecked because the checks below judge whatever directory stands
        // there.
        dir = QFile::encodeName(QDir::tempPath()) + "/runtime-" + QByteArray::number(::geteuid());
        ::mkdir(dir.constData(), 0700);
    }
    struct stat info = {};
    // lstat does not follow a link, so a link in place of the directory fails the directory test.
    if (::lstat(dir.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 077) != 0) {
        qWarning("SingleInstance: %s is not a directory of this user's alone", dir.constData());
        return {};
    }
    return QFile::decodeName(dir);
}
#endif

} // namespace

#ifdef Q_OS_WIN

QString SingleInstance::LockFilePath(const QString &)
{
    return {}; // a named mutex, no file
}

QString SingleInstance::SocketName(const QString &name)
{
    return FileName(name) + u'-' + qEnvironmentVariable("USERNAME");
}

SingleInstance::SingleInstance(const QString &name)
{
    FHandle = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(name.utf16()));
    // A handle returned with ERROR_ALREADY_EXISTS still refers to the other copy's mutex and is
    // closed in the destructor.
    if (!FHandle)
        FState = TState::Failed;
    else
        FState = GetLastError() == ERROR_ALREADY_EXISTS ? TState::AlreadyExists : TState::Created;
}

SingleInstance::~SingleInstance()
{
    if (FHandle)
        CloseHandle(FHandle);
}

#else

QString SingleInstance::LockFilePath(const QString &name)
{
    const QString dir = RuntimeDir();
    return dir.isEmpty() ? QString() : dir + u'/' + FileName(name) + u".lock"_s;
}

QString SingleInstance::SocketName(const QString &name)
{
    const QString dir = RuntimeDir();
    return dir.isEmpty() ? QString() : dir + u'/' + FileName(name) + u".socket"_s;
}

SingleInstance::SingleInstance(const QString &name)
{
    const QString path = LockFilePath(name);
    if (path.isEmpty())
        return;
    // O_NOFOLLOW refuses a link placed at the lock path, and fstat below checks the file that was
    // actually opened.
    FDescriptor = ::open(QFile::encodeName(path).constData(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info = {};
    if (FDescriptor >= 0
        && (::fstat(FDescriptor, &info) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid())) {
        ::close(FDescriptor);
        FDescriptor = -1;
    }
    if (FDescriptor < 0) {
        qWarning("SingleInstance: cannot use %s as a lock file", qPrintable(path));
        return;
    }
    if (::flock(FDescriptor, LOCK_EX | LOCK_NB) == 0) {
        FState = TState::Created;
        return;
    }
    // Only EWOULDBLOCK means another copy holds the lock; the descriptor is closed either way, so
    // this copy holds nothing.
    FState = errno == EWOULDBLOCK ? TState::AlreadyExists : TState::Failed;
    ::close(FDescriptor);
    FDescriptor = -1;
}

SingleInstance::~SingleInstance()
{
    if (FDescriptor >= 0)
        ::close(FDescriptor); // closing releases the lock
}

#endif
