/*
 * Tests the single-instance lock across processes, using a probe program whose exit code reports
 * what it found. Each test points XDG_RUNTIME_DIR at a fresh owner-only directory and restores the
 * old value afterwards, and probes started meanwhile inherit it. The cases cover a second copy,
 * release at scope exit and after SIGKILL, separate locks per runtime directory, and a fallback
 * folder under TMPDIR. They also cover runtime directories or lock paths that must be refused.
 */
#include "platform/core/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString TestMutexName()
{
    // The pid keeps concurrent test runs from sharing one lock name.
    return u"Global\\TalvikTest"_s + QString::number(QCoreApplication::applicationPid());
}

// The member's runtime directory is one of the test's own; the probes inherit it.
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRuntime.isValid());
        // qgetenv gives a null array when the variable is unset, and TearDown then unsets it
        // rather than setting it empty.
        FPrevious = qgetenv("XDG_RUNTIME_DIR");
        UseRuntimeDir(FRuntime.path());
    }
    void TearDown() override
    {
        if (FPrevious.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", FPrevious);
    }
    static void UseRuntimeDir(const QString &dir)
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    }
    // What another process finds: 0 created, 1 exists, 3 failed.
    static int RunProbe()
    {
        // Waits at most 10 s; the exit code is what the probe returned.
        QProcess probe;
        probe.start(QString::fromUtf8(PROBE_PATH), {TestMutexName()});
        probe.waitForFinished(10000);
        return probe.exitCode();
    }

    QTemporaryDir FRuntime; // owner-only
    QByteArray FPrevious;
};

TEST_F(SingleInstanceTest, ASecondCopyFindsTheFirstAndTheFirstIsUnaffected)
{
    SingleInstance first(TestMutexName());
    ASSERT_EQ(first.State(), SingleInstance::TState::Created);
    EXPECT_EQ(RunProbe(), 1) << "another process sees the mutex";
    // A second object in the same process is refused too, and the first one keeps its lock.
    EXPECT_EQ(SingleInstance(TestMutexName()).State(), SingleInstance::TState::AlreadyExists);
    EXPECT_EQ(first.State(), SingleInstance::TState::Created);
}

TEST_F(SingleInstanceTest, ReleasedWhenTheHolderEnds)
{
    {
        SingleInstance first(TestMutexName());
        ASSERT_EQ(first.State(), SingleInstance::TState::Created);
    }
    EXPECT_EQ(RunProbe(), 0);
}

TEST_F(SingleInstanceTest, ACrashedHolderDoesNotLockOutTheNextStart)
{
    QProcess holder;
    holder.start(QString::fromUtf8(PROBE_PATH), {TestMutexName(), u"hold"_s});
    // The holder prints "created" before it loops, so once its output is ready it holds the lock.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "created");
    EXPECT_EQ(SingleInstance(TestMutexName()).State(), SingleInstance::TState::AlreadyExists);

    holder.kill(); // SIGKILL: no chance to clean up
    holder.waitForFinished(10000);
    // The killed holder released nothing itself, yet the next start succeeds.
    EXPECT_EQ(SingleInstance(TestMutexName()).State(), SingleInstance::TState::Created);
}

TEST_F(SingleInstanceTest, TwoMembersRuntimeDirectoriesGiveTwoIndependentLocks)
{
    const SingleInstance first(TestMutexName());
    ASSERT_EQ(first.State(), SingleInstance::TState::Created);
    QTemporaryDir other;
    UseRuntimeDir(other.path());
    EXPECT_EQ(RunProbe(), 0) << "another member starts a copy of his own";
    // The first probe has exited, so a second one in the same directory can create the lock again.
    EXPECT_EQ(RunProbe(), 0) << "that copy ended and released his lock";
    UseRuntimeDir(FRuntime.path());
    // Back in the first directory, the probe finds the lock that first still holds.
    EXPECT_EQ(RunProbe(), 1);
}

TEST_F(SingleInstanceTest, WithoutARuntimeDirectoryAFolderOfTheMembersOwnIsMade)
{
    QTemporaryDir temp;
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    {
        const SingleInstance first(TestMutexName());
        EXPECT_EQ(first.State(), SingleInstance::TState::Created);
        EXPECT_EQ(RunProbe(), 1);
    }
    qputenv("TMPDIR", previousTemp);
    // The fallback folder is runtime-<euid> under TMPDIR. lstat does not follow links, so a link
    // there would fail S_ISDIR, and the mode must be exactly 0700.
    const QString folder = temp.filePath(u"runtime-"_s + QString::number(::geteuid()));
    struct stat info = {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

struct TSquatCase {
    const char *Name;
    // An empty result means the case cannot be set up here, and the test is skipped.
    std::function<QString(const QTemporaryDir &Dir)> Prepare; // returns the runtime directory
};

class SquattedRuntime : public SingleInstanceTest,
                        public testing::WithParamInterface<TSquatCase> {};

// Nothing another user made, and no link, is taken for the lock: the start fails (and the program
// ends silently) rather than lock a file someone else controls.
TEST_P(SquattedRuntime, IsRefused)
{
    QTemporaryDir dir;
    const QString runtime = GetParam().Prepare(dir);
    if (runtime.isEmpty())
        GTEST_SKIP() << "needs root to hand a folder to another user";
    UseRuntimeDir(runtime);
    EXPECT_EQ(SingleInstance(TestMutexName()).State(), SingleInstance::TState::Failed);
    EXPECT_EQ(RunProbe(), 3);
    // In the lock-file-link case the link points at target, which must still not exist afterwards.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"target"_s))) << "nothing made through a link";
}

QString Made(const QTemporaryDir &Dir, const QString &Name, mode_t Mode)
{
    const QString path = Dir.filePath(Name);
    // Calling chmod after mkdir gives the exact mode whatever the umask is.
    QDir().mkdir(path);
    ::chmod(QFile::encodeName(path).constData(), Mode);
    return path;
}

// Each case's Name becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SquattedRuntime,
    testing::Values(
        TSquatCase{"ALinkToAFolder",
                   [](const QTemporaryDir &Dir) {
                       const QString real = Made(Dir, u"real"_s, 0700);
                       QFile::link(real, Dir.filePath(u"link"_s));
                       return Dir.filePath(u"link"_s);
                   }},
        TSquatCase{"AFolderOthersMayWrite",
                   [](const QTemporaryDir &Dir) { return Made(Dir, u"open"_s, 0777); }},
        TSquatCase{"AFolderOthersMayRead",
                   [](const QTemporaryDir &Dir) { return Made(Dir, u"readable"_s, 0755); }},
        TSquatCase{"AnotherUsersFolder",
                   [](const QTemporaryDir &Dir) -> QString {
                       const QString path = Made(Dir, u"theirs"_s, 0700);
                       // Only root can hand the folder to uid and gid 65534. Otherwise the empty
                       // result makes the test skip.
                       if (::geteuid() != 0
                           || ::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
                           return {};
                       return path;
                   }},
        TSquatCase{"ALockFileThatIsALink",
                   [](const QTemporaryDir &Dir) {
                       const QString runtime = Made(Dir, u"runtime"_s, 0700);
                       // Only the file name of the lock path is kept and joined to this runtime
                       // directory, so the link sits where the lock file would be opened.
                       QFile::link(Dir.filePath(u"target"_s),
                                   QFileInfo(SingleInstance::LockFilePath(TestMutexName()))
                                       .fileName()
                                       .prepend(runtime + u'/'));
                       return runtime;
                   }},
        TSquatCase{"ALockPathThatIsAFolder",
                   [](const QTemporaryDir &Dir) {
                       const QString runtime = Made(Dir, u"runtime"_s, 0700);
                       // A directory takes the lock file's name, so the lock path exists but is
                       // not a file.
                       QDir(runtime).mkdir(
                           QFileInfo(SingleInstance::LockFilePath(TestMutexName())).fileName());
                       return runtime;
                   }}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

} // namespace
