/*
 * Drives THttpDownThread against a loopback HTTP server and checks three things: the window
 * messages it sends to a TMessageRecorder, what it leaves in the temporary download file and the
 * database file, and how many entries it writes to the log. Each case gives a thread a URL, a save
 * file, a receiving handle and optionally a stall time, then pumps messages until a finish or
 * error message arrives. The cases cover full, unsized, partial, failed, stalled, refused,
 * concurrent and cancelled downloads, plus the MD5 of the database file.
 */
#include "base/LogUnit.h"
#include "data/HttpDownThreadUnit.h"
#include "data/uPathInfo.h"
#include "support/LoopbackHttp.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class DownloadTest : public ::testing::Test {
protected:
    // Runs one download to the temporary download file and waits for its last message.
    void Download(const QString &url, int stallSeconds = 60)
    {
        auto *thread = new THttpDownThread;
        thread->SetURL(url);
        // The program's temporary download file, which the tests read back as
        // Data/TempDataFile.dat in the temporary program directory.
        thread->SetSaveFileName(PathInfo->DownLoadDataFile());
        thread->SetReceiveHandle(FRecorder.Handle());
        thread->SetStallSeconds(stallSeconds);
        thread->Start();
        // An ASSERT inside a helper only returns from the helper, so the calling test carries on
        // after a failure here.
        ASSERT_TRUE(PumpUntil([this] { return Ended(); }, 20000));
    }
    bool Ended() const
    {
        return FRecorder.Has(WM_DOWNDATA_FINISH) || FRecorder.Has(WM_DOWNDATA_ERROR);
    }
    std::vector<LPARAM> Progress() const
    {
        std::vector<LPARAM> values;
        for (const TMessage &m : FRecorder.Messages())
            if (m.Msg == WM_DOWNDATA_PROGRESS)
                values.push_back(m.LParam);
        return values;
    }
    // Counts lines carrying the download thread's method tag: a clean run writes none, a failed
    // one exactly one.
    int LogEntries() const { return FDir.Read(u"Log.txt"_s).count("[THttpDownThread.DoExecute]:"); }

    TTempProgramDir FDir;
    TLoopbackHttp FHttp;
    TMessageRecorder FRecorder;
};

TEST_F(DownloadTest, AFullDownloadReportsProgressUpTo100AndSavesTheFile)
{
    const std::string body(300000, 'q');
    FHttp.Handle("/data", [&](const httplib::Request &, httplib::Response &res) {
        // The body has a known length, so the thread can compute percentages, and the last
        // progress value must reach 100.
        res.set_content(body, "application/octet-stream");
    });
    Download(FHttp.Url("/data"));
    const auto numbers = FRecorder.Numbers();
    EXPECT_EQ(numbers.front(), WM_DOWNDATA_BEGIN);
    EXPECT_EQ(numbers.back(), WM_DOWNDATA_FINISH);
    ASSERT_FALSE(Progress().empty());
    EXPECT_EQ(Progress().back(), 100);
    EXPECT_EQ(FDir.Read(u"Data/TempDataFile.dat"_s), QByteArray::fromStdString(body));
    EXPECT_EQ(LogEntries(), 0);
}

TEST_F(DownloadTest, WithoutAnAnnouncedSizeThereIsNoProgress)
{
    FHttp.Handle("/data", [](const httplib::Request &, httplib::Response &res) {
        // A chunked reply carries no Content-Length, so the thread has no total to compute a
        // percentage from and sends only its begin and finish messages.
        res.set_chunked_content_provider("application/octet-stream",
                                         [](size_t, httplib::DataSink &sink) {
                                             sink.write("abcdef", 6);
                                             sink.done();
                                             return true;
                                         });
    });
    Download(FHttp.Url("/data"));
    EXPECT_EQ(FRecorder.Numbers(), (std::vector<unsigned>{WM_DOWNDATA_BEGIN, WM_DOWNDATA_FINISH}));
    EXPECT_EQ(FDir.Read(u"Data/TempDataFile.dat"_s), QByteArray("abcdef"));
}

TEST_F(DownloadTest, ProgressIsTheCeilingOfThePercentage)
{
    FHttp.Handle("/data", [](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(3, "application/octet-stream",
                                 [](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset == 1)
                                         std::this_thread::sleep_for(
                                             std::chrono::milliseconds(200)); // two separate pieces
                                     sink.write(offset == 0 ? "a" : "bc", offset == 0 ? 1 : 2);
                                     return true;
                                 });
    });
    Download(FHttp.Url("/data"));
    // Three bytes are announced. The first 1-byte piece gives 1/3 = 33.3 %, rounded up to 34, and
    // the second piece brings the total to 3/3 = 100.
    EXPECT_EQ(Progress(), (std::vector<LPARAM>{34, 100}));
    EXPECT_EQ(FRecorder.Numbers().back(), WM_DOWNDATA_FINISH);
}

TEST_F(DownloadTest, AnHttpErrorLeavesTheDatabaseAloneAndLogsOnce)
{
    FDir.Write(u"Data/DataFile.dat"_s, "old database");
    // No handler exists for /missing, so the server answers with an HTTP error status instead of
    // data.
    Download(FHttp.Url("/missing"));
    EXPECT_EQ(FRecorder.Numbers(), (std::vector<unsigned>{WM_DOWNDATA_BEGIN, WM_DOWNDATA_ERROR}));
    EXPECT_EQ(FDir.Read(u"Data/DataFile.dat"_s), QByteArray("old database"));
    EXPECT_EQ(LogEntries(), 1);
}

TEST_F(DownloadTest, ATransferCutShortIsAnErrorNeverAFinish)
{
    FHttp.Handle("/data", [](const httplib::Request &, httplib::Response &res) {
        // Announcing 1000 bytes and then dropping the connection after 10 leaves the reply short
        // of its length.
        res.set_content_provider(
            1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink &sink) {
                sink.write("0123456789", 10);
                return false; // the connection is dropped with 990 bytes still announced
            });
    });
    Download(FHttp.Url("/data"));
    EXPECT_FALSE(FRecorder.Has(WM_DOWNDATA_FINISH));
    EXPECT_EQ(FRecorder.Numbers().back(), WM_DOWNDATA_ERROR);
    EXPECT_FALSE(QFile::exists(FDir.File(u"Data/TempDataFile.dat"_s))) << "a half file is removed";
    EXPECT_EQ(LogEntries(), 1);
}

TEST_F(DownloadTest, AServerThatStopsSendingIsGivenUpAfterTheStallTime)
{
    FHttp.Handle("/data", [](const httplib::Request &, httplib::Response &res) {
        // After the first 10 of 100 bytes the provider stays silent for 4 seconds before dropping.
        // With a stall time of 1 second the thread gives up first, so the error comes from the
        // stall check rather than from the drop.
        res.set_content_provider(100, "application/octet-stream",
                                 [](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset > 0) {
                                         std::this_thread::sleep_for(std::chrono::seconds(4));
                                         return false;
                                     }
                                     sink.write("0123456789", 10);
                                     return true;
                                 });
    });
    Download(FHttp.Url("/data"), 1);
    EXPECT_EQ(FRecorder.Numbers().back(), WM_DOWNDATA_ERROR);
    EXPECT_EQ(LogEntries(), 1);
}

TEST_F(DownloadTest, AnAddressThatIsNotHttpIsRefused)
{
    FDir.Write(u"private.txt"_s, "not for the server to choose");
    // A local file URL must be refused before any temporary file is created, and the refusal is
    // logged once.
    Download(u"file://"_s + FDir.File(u"private.txt"_s));
    EXPECT_EQ(FRecorder.Numbers(), (std::vector<unsigned>{WM_DOWNDATA_BEGIN, WM_DOWNDATA_ERROR}));
    EXPECT_FALSE(QFile::exists(FDir.File(u"Data/TempDataFile.dat"_s)));
    EXPECT_EQ(LogEntries(), 1);
}

TEST_F(DownloadTest, ASecondDownloadWhileOneRunsIsRefused)
{
    std::atomic<bool> release{false};
    // The handler blocks until release is set, which keeps the first download running while the
    // second one starts.
    FHttp.Handle("/slow", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(4, "application/octet-stream",
                                 [&](size_t, size_t, httplib::DataSink &sink) {
                                     while (!release)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     sink.write("slow", 4);
                                     return true;
                                 });
    });
    TMessageRecorder first;
    auto *running = new THttpDownThread;
    running->SetURL(FHttp.Url("/slow"));
    running->SetSaveFileName(PathInfo->DownLoadDataFile());
    running->SetReceiveHandle(first.Handle());
    running->Start();
    ASSERT_TRUE(PumpUntil([&] { return first.Has(WM_DOWNDATA_BEGIN); }));

    // The second download shares the save file with the first. It must fail at once without
    // touching that file, which the final content "slow" confirms.
    Download(FHttp.Url("/slow"));
    EXPECT_EQ(FRecorder.Numbers(), (std::vector<unsigned>{WM_DOWNDATA_BEGIN, WM_DOWNDATA_ERROR}));
    release = true;
    // Only after release does the first download receive its 4 bytes and finish.
    ASSERT_TRUE(PumpUntil([&] { return first.Has(WM_DOWNDATA_FINISH); }));
    EXPECT_EQ(FDir.Read(u"Data/TempDataFile.dat"_s), QByteArray("slow"));
}

TEST(QuestionDataDigest, IsTheMd5OfTheDatabaseFileOrOfNothing)
{
    TTempProgramDir dir;
    // Before any database file exists, the digest is taken over no data; after "abc" is written,
    // it must change to that text's digest.
    EXPECT_EQ(GetQuestionDataMd5(), u"d41d8cd98f00b204e9800998ecf8427e"_s);
    dir.Write(u"Data/DataFile.dat"_s, "abc");
    EXPECT_EQ(GetQuestionDataMd5(), u"900150983cd24fb0d6963f7d28e17f72"_s);
}

} // namespace

TEST_F(DownloadTest, CancelAllStopsAStalledDownloadAndWaitsForItsThread)
{
    // Shared with the server's handler, which may look at it after this test's body has ended;
    // it releases the handler when the test ends, so that the server can stop.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    // A local of the test body, so it is destroyed before the fixture's server, even after a
    // failed ASSERT. The flag is therefore set and the handler's loop ends before FHttp stops.
    struct TReleaseAtEnd {
        std::shared_ptr<std::atomic<bool>> Flag;
        ~TReleaseAtEnd() { *Flag = true; }
    } releaseAtEnd{release};
    // Both lambdas capture the shared pointer by value, which keeps the flag alive for as long as
    // the server holds the handler.
    FHttp.Handle("/stalled", [release](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(100, "application/octet-stream",
                                 [release](size_t offset, size_t, httplib::DataSink &sink) {
                                     // The first 10 bytes trigger a progress message; later calls
                                     // wait for the flag and then drop the connection.
                                     if (offset == 0)
                                         return sink.write("0123456789", 10);
                                     while (!*release)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     return false;
                                 });
    });
    auto *running = new THttpDownThread;
    running->SetURL(FHttp.Url("/stalled"));
    running->SetSaveFileName(PathInfo->DownLoadDataFile());
    running->SetReceiveHandle(FRecorder.Handle());
    running->Start(); // a stall time of 60 s: only the cancel can end it early
    ASSERT_TRUE(PumpUntil([&] { return FRecorder.Has(WM_DOWNDATA_PROGRESS); }));

    THttpDownThread::CancelAll();                              // returns once the thread has ended
    EXPECT_FALSE(QFile::exists(PathInfo->DownLoadDataFile())); // no half file left behind
    // Messages reach the recorder only while they are pumped, so the error is waited for even
    // though the thread has already ended.
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    EXPECT_EQ(FRecorder.Numbers().back(), WM_DOWNDATA_ERROR);
    EXPECT_TRUE(FDir.Read(u"Log.txt"_s).contains("cancelled"));
}
