/*
 * Starts a program with posix_spawn, its standard input, output and error opened on files, and
 * follows it by pid. Running polls waitpid without blocking and, once the child has ended, records
 * its exit code or signal and stops polling. Terminate, Kill and WaitForFinished all go through
 * Running, so a child already reaped is not signalled. The destructor kills a child still running
 * and waits up to 5000 ms to reap it.
 */
#include "support/ChildProcess.h"

#include "support/Wait.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char **environ;

TChildProcess::~TChildProcess()
{
    if (Running()) {
        Kill();
        WaitForFinished(5000);
    }
}

bool TChildProcess::Start(const QString &program, const QStringList &arguments,
                          const QString &stdoutFile, const QString &stderrFile,
                          const QString &stdinFile)
{
    // texts owns the bytes and argv points into them, so texts must outlive posix_spawn; the null
    // entry ends argv.
    std::vector<QByteArray> texts{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const QByteArray out = QFile::encodeName(stdoutFile);
    const QByteArray err = QFile::encodeName(stderrFile);
    const QByteArray in =
        stdinFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(stdinFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files are opened in the child on descriptors 0, 1 and 2 before exec; O_TRUNC makes each
    // start write fresh output files.
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // posix_spawn rather than posix_spawnp, so argv[0] is used as a path, not looked up in PATH;
    // it returns 0 on success.
    const int failed = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Exit code and signal are reset so values from an earlier child are not read for this one.
    FRunning = failed == 0;
    FExitCode = -1;
    FSignal = 0;
    return FRunning;
}

bool TChildProcess::Running()
{
    if (!FRunning)
        return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended and been
    // reaped.
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FRunning = false;
        FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        FSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return FRunning;
}

void TChildProcess::Terminate()
{
    if (Running())
        ::kill(FPid, SIGTERM);
}

void TChildProcess::Kill()
{
    if (Running())
        ::kill(FPid, SIGKILL);
}

bool TChildProcess::WaitForFinished(int timeoutMs)
{
    // Polls Running through PumpUntil until the child has ended or timeoutMs is up.
    return PumpUntil([this] { return !Running(); }, timeoutMs);
}
