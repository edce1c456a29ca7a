#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// A child process started with posix_spawn, its output going to files. The server tests use it
// instead of QProcess because Qt 6.4 starts children with clone(CLONE_VM) and runs its own code
// in the child before exec, inside our memory: under ThreadSanitizer that rewrites the parent's
// thread state and every later report is false. glibc's posix_spawn runs no intercepted code there.
class TChildProcess {
public:
    TChildProcess() = default;
    ~TChildProcess(); // kills and reaps a child still running
    TChildProcess(const TChildProcess &) = delete;
    TChildProcess &operator=(const TChildProcess &) = delete;

    // The child reads `stdinFile` as its input; without one it reads nothing, so a child that asks
    // for input (a password, say) gets the end at once.
    bool Start(const QString &program, const QStringList &arguments, const QString &stdoutFile,
               const QString &stderrFile, const QString &stdinFile = {});
    bool Running();
    pid_t Pid() const { return FPid; }
    void Terminate(); // SIGTERM
    void Kill();
    bool WaitForFinished(int timeoutMs);
    int ExitCode() const { return FExitCode; } // -1 after a signal or before the end
    int Signal() const { return FSignal; }     // the signal that ended the child, or 0

private:
    pid_t FPid = 0;
    bool FRunning = false;
    int FExitCode = -1;
    int FSignal = 0;
};
