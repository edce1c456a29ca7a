#include "data/HttpDownThreadUnit.h"

#include "base/LogUnit.h"
#include "data/uPathInfo.h"
#include "data/uQuestionData.h"
#include "platform/core/HttpGet.h"
#include "protocol/md5.h"

#include <QFile>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <filesystem>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
std::atomic<bool> downloadRunning{false};
std::atomic<bool> cancelling{false};
// The threads started by Start that have not ended yet.
std::mutex threadsLock;
std::condition_variable threadsEnded;
int threadsRunning = 0;

// Puts Source in Target's place; the old Target stays whole until the new file is complete
// beside it. Returns an empty text on success, else why it failed.
QString ReplaceFile(const QString &Source, const QString &Target)
{
    const QString beside = Target + u".new"_s;
    QFile::remove(beside);
    if (!QFile::copy(Source, beside))
        return u"cannot copy %1 to %2"_s.arg(Source, beside);
    std::error_code error;
    std::filesystem::rename(beside.toStdU16String(), Target.toStdU16String(), error);
    if (error) {
        QFile::remove(beside);
        return u"cannot replace %1: %2"_s.arg(Target, QString::fromLocal8Bit(error.message()));
    }
    return {};
}
} // namespace

QString GetQuestionDataMd5()
{
    return Md5ToHex(Md5OfFile(PathInfo->QuestionDataFile()));
}

QString ReplaceQuestionData(const QString &AMd5)
{
    const QString download = PathInfo->DownLoadDataFile();
    const QString digest = Md5ToHex(Md5OfFile(download));
    if (digest.compare(AMd5, Qt::CaseInsensitive) != 0)
        return u"the digest of %1 is %2, not the announced %3"_s.arg(download, digest, AMd5);
    QString failure = CheckQuestionDataFile(download);
    if (!failure.isEmpty())
        return failure;
    if (QuestionData)
        QuestionData->ReleaseDataFile(); // nothing may go on writing to the file that goes
    failure = ReplaceFile(download, PathInfo->QuestionDataFile());
    if (failure.isEmpty())
        QFile::remove(download);
    return failure;
}

void THttpDownThread::Start()
{
    {
        std::lock_guard<std::mutex> locker(threadsLock);
        ++threadsRunning;
    }
    std::thread([this] {
        Execute();
        delete this;
        std::lock_guard<std::mutex> locker(threadsLock);
        --threadsRunning;
        threadsEnded.notify_all();
    }).detach();
}

void THttpDownThread::CancelAll()
{
    cancelling = true;
    std::unique_lock<std::mutex> locker(threadsLock);
    threadsEnded.wait(locker, [] { return threadsRunning == 0; });
    cancelling = false;
}

void THttpDownThread::StartWork()
{
    Execute();
}

void THttpDownThread::Execute()
{
    // Two downloads would write the same temporary file: the later one is refused.
    if (downloadRunning.exchange(true)) {
        Post(WM_DOWNDATA_BEGIN);
        WriteLog(u"THttpDownThread.DoExecute"_s,
                 u"another download of the question data is still running"_s);
        Post(WM_DOWNDATA_ERROR);
        return;
    }
    DoExecute();
    downloadRunning = false;
}

void THttpDownThread::DoExecute()
{
    QFile file(FSaveFileName);
    try {
        Post(WM_DOWNDATA_BEGIN);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + FSaveFileName.toStdString() + ": "
                                     + file.errorString().toStdString());
        THttpGetCallbacks callbacks;
        callbacks.WorkBegin = [this](qint64 expected) { HttpWorkBegin(expected); };
        callbacks.Work = [this](qint64 count) { HttpWork(count); };
        callbacks.Body = [&file](const char *data, std::size_t size) {
            return file.write(data, qint64(size)) == qint64(size);
        };
        callbacks.Cancelled = [] { return cancelling.load(); };
        HttpGet(FURL, callbacks, FStallSeconds);
        if (!file.flush())
            throw std::runtime_error("cannot write " + FSaveFileName.toStdString() + ": "
                                     + file.errorString().toStdString());
        file.close();
        Post(WM_DOWNDATA_FINISH);
    } catch (const std::exception &error) {
        // A half file is of no use to anybody. Closed first and removed by name: QFile::remove
        // gives up when the close cannot write the buffered tail (a full disk).
        file.close();
        QFile::remove(FSaveFileName);
        // Logged before the message goes out, so whoever handles the message finds the entry.
        WriteLog(u"THttpDownThread.DoExecute"_s, QString::fromUtf8(error.what()));
        Post(WM_DOWNDATA_ERROR);
    }
}

void THttpDownThread::HttpWorkBegin(qint64 AWorkCountMax)
{
    FMaxProgres = AWorkCountMax;
}

void THttpDownThread::HttpWork(qint64 AWorkCount)
{
    if (FMaxProgres == 0)
        return;
    const double percent = std::ceil(double(AWorkCount) / double(FMaxProgres) * 100.0);
    Post(WM_DOWNDATA_PROGRESS, LPARAM(percent));
}

void THttpDownThread::Post(unsigned msg, LPARAM lParam) const
{
    PostMessage(FReceiveHandle, msg, 0, lParam);
}
