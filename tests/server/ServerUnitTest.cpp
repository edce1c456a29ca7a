/*
 * Tests of the server's parts that run in-process, with no server started: HTML handling of member
 * text, wire framing in both text modes, password hashing, option parsing, upload file names,
 * byte-by-byte feeding of a transfer conversation, the login limiter's delays and refusals, and
 * rollback of a store commit that fails. Most tests walk a table of inputs and expected outputs,
 * so a new case is one more row. ClientReads undoes a wire frame the way the client does, so
 * framing tests compare the text the client would show rather than the bytes sent.
 */
#include "HtmlText.h"
#include "LoginLimiter.h"
#include "PasswordHash.h"
#include "platform/core/AnsiCodePage.h"
#include "platform/core/Json.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/md5.h"
#include "ServerOptions.h"
#include "Store.h"
#include "TransferConversation.h"
#include "WireText.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
TEST(HtmlText, MemberTextKeepsTheClientsEscapesAndNothingElse)
{
    // Each row pairs member text with what MemberText must return. The client's own escapes pass
    // through unchanged: &amp;, &lt;, &gt;, &quot;, &nbsp;, numeric references and any spelling of
    // <br>. Any other tag, quote or stray ampersand is escaped so it cannot become markup. For
    // example, &copy; is not one of the kept entities, so it comes out as &amp;copy;, and <brx> is
    // not a line break.
    const struct {
        QString In, Out;
    } cases[] = {
        {u"a&amp;b&lt;c&gt;d&quot;e&nbsp;f<br>g"_s, u"a&amp;b&lt;c&gt;d&quot;e&nbsp;f<br>g"_s},
        {u"<BR>x<br/>y<br />"_s, u"<BR>x<br/>y<br />"_s},
        {u"&#20013;&#x4E2D;"_s, u"&#20013;&#x4E2D;"_s},
        {u"<script>alert(1)</script>"_s, u"&lt;script&gt;alert(1)&lt;/script&gt;"_s},
        {u"<img src=x onerror=alert(1)>"_s, u"&lt;img src=x onerror=alert(1)&gt;"_s},
        {u"\" onmouseover='x'"_s, u"&quot; onmouseover=&#39;x&#39;"_s},
        {u"&copy; & &amp &#; &#x;"_s, u"&amp;copy; &amp; &amp;amp &amp;#; &amp;#x;"_s},
        {u"<brx>"_s, u"&lt;brx&gt;"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HtmlText::MemberText(c.In), c.Out) << c.In.toStdString();
}

TEST(HtmlText, PlainTextUndoesExactlyTheClientsEscaping)
{
    // PlainText decodes only what the client writes, and in a single pass: &amp;lt; becomes &lt;
    // and stops there. Lower-case <br> becomes a carriage return. Upper-case <BR> and &NBSP;,
    // other entities, an &amp with no semicolon and raw tags are all left as they are.
    const struct {
        QString In, Out;
    } cases[] = {
        {u"two&nbsp;words"_s, u"two words"_s},
        {u"a&nbsp;&lt;b&gt;&nbsp;&amp;&nbsp;&quot;c&quot;"_s, u"a <b> & \"c\""_s},
        {u"&amp;lt;&amp;nbsp;"_s, u"&lt;&nbsp;"_s}, // one pass: what the member typed stays
        {u"line&nbsp;<br>next<br>end"_s, u"line\rnext\rend"_s},
        {u"&#20013;&copy;&NBSP;<BR>&amp"_s, u"&#20013;&copy;&NBSP;<BR>&amp"_s},
        {u"<script>中文</script>"_s, u"<script>中文</script>"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HtmlText::PlainText(c.In), c.Out) << c.In.toStdString();
}

TEST(HtmlText, EscapeCoversElementsAndQuotedAttributes)
{
    // A single quote becomes the numeric &#39;, so attribute values stay closed whichever quote
    // encloses them.
    EXPECT_EQ(HtmlText::Escape(u"<a href=\"x\">&'"_s), u"&lt;a href=&quot;x&quot;&gt;&amp;&#39;"_s);
}

// What the client makes of a frame: bytes read in its code page, then the envelope and body.
QString ClientReads(const QByteArray &frame)
{
    // The frame must end in its single terminating zero byte. Chopping that byte, decoding through
    // the code page and unpacking the envelope repeats the client's steps in order.
    EXPECT_TRUE(frame.endsWith('\0'));
    int code = 0;
    QString body;
    EXPECT_TRUE(UnpackProtocol(AnsiCodePage::ToUnicode(frame.chopped(1)), code, body));
    return TJsonObject::Parse(body).GetStr(u"text"_s);
}

// The parameter is passed straight to the TWireText constructor; with true, every frame must
// consist only of 7-bit bytes.
class WireTextModes : public testing::TestWithParam<bool> {};

TEST_P(WireTextModes, EveryTextReachesTheClientIntact)
{
    const TWireText wire(GetParam());
    // The texts cover JSON escapes in ASCII, characters the code page holds, characters it lacks,
    // an emoji outside the BMP, and control characters. Each must come back equal after framing.
    for (const QString &text :
         {u"plain ascii / \\ \""_s, u"中文公告"_s, u"한글 ǹ 😀 €"_s, u"line\r\nbreak\ttab"_s}) {
        TJsonObject body;
        body.Put(u"text"_s, text);
        const QByteArray frame = wire.Frame(10006, body);
        // Exactly one zero byte shows the body never carries a raw NUL that a reader would take
        // for the end of the frame.
        EXPECT_EQ(frame.count('\0'), 1);
        EXPECT_EQ(ClientReads(frame), text) << text.toStdString();
        // In this mode every byte is below 0x80, so all non-ASCII text must travel as escapes.
        if (GetParam()) {
            EXPECT_TRUE(
                std::all_of(frame.begin(), frame.end(), [](char ch) { return uchar(ch) < 0x80; }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, WireTextModes, testing::Values(false, true));

TEST(WireText, CodePageTextStaysRawWhereTheCodePageHasIt)
{
    TJsonObject body;
    body.Put(u"text"_s, u"中文"_s);
    // Without the ASCII mode, characters the code page holds are written as its raw bytes. The
    // test therefore looks for the code page's encoding of the same text inside the frame.
    EXPECT_TRUE(TWireText(false).Frame(10006, body).contains(AnsiCodePage::FromUnicode(u"中文"_s)));
}

TEST(PasswordHash, SaltedAndStretched)
{
    // The hash is made from a 16-character Md5Text digest, the same form the password-change tests
    // send.
    const QString digest = Md5Text(u"abc"_s, 16);
    const QString first = PasswordHash::Make(digest);
    // Make draws a new salt on each call, so two hashes of one digest differ. The digest must not
    // appear inside the hash.
    EXPECT_NE(first, PasswordHash::Make(digest)) << "a fresh salt every time";
    EXPECT_FALSE(first.contains(digest));
    EXPECT_TRUE(PasswordHash::Matches(first, digest));
    // Matches ignores the case of the digest. A stored value not in the hash format matches
    // nothing.
    EXPECT_TRUE(PasswordHash::Matches(first, digest.toUpper()));
    EXPECT_FALSE(PasswordHash::Matches(first, Md5Text(u"abd"_s, 16)));
    EXPECT_FALSE(PasswordHash::Matches(u"garbage"_s, digest));
    // IsDigest accepts exactly 16 hexadecimal characters; 15 characters, or a non-hex character,
    // fail.
    EXPECT_TRUE(PasswordHash::IsDigest(u"3ca9a4e972686749"_s));
    EXPECT_FALSE(PasswordHash::IsDigest(u"3cd24fb0d6963f7"_s));
    EXPECT_FALSE(PasswordHash::IsDigest(u"3cw63ij4w7674k3g"_s));
}

TEST(ServerOptions, HostAndPort)
{
    // A bracketed IPv6 host comes back without its brackets, localhost becomes the IPv4 loopback,
    // and port 0 is allowed. A missing port, a port above 65535 or an empty host fails.
    const struct {
        QString Text;
        bool Ok;
        QString Host;
        quint16 Port;
    } cases[] = {{u"127.0.0.1:24680"_s, true, u"127.0.0.1"_s, 24680},
                 {u"[::1]:0"_s, true, u"::1"_s, 0},
                 {u"localhost:80"_s, true, u"127.0.0.1"_s, 80},
                 {u"127.0.0.1"_s, false, {}, 0},
                 {u"127.0.0.1:70000"_s, false, {}, 0},
                 {u":80"_s, false, {}, 0}};
    for (const auto &c : cases) {
        QString host;
        // Starting port at 1 means a parse that yields 0 proves SplitHostPort wrote the value
        // rather than leaving it.
        quint16 port = 1;
        EXPECT_EQ(SplitHostPort(c.Text, host, port), c.Ok) << c.Text.toStdString();
        if (c.Ok) {
            EXPECT_EQ(host, c.Host);
            EXPECT_EQ(port, c.Port);
        }
    }
    QString error;
    // Only --data is required. The defaults are message port 24680, HTTP port 24681 and 25 s of
    // silence before a session can be taken over.
    const std::optional<TServerOptions> defaults =
        ParseServerOptions({u"--data"_s, u"/tmp/x"_s}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->ListenPort, 24680);
    EXPECT_EQ(defaults->HttpPort, 24681);
    EXPECT_EQ(defaults->TakeoverSeconds, 25);
    const std::optional<TServerOptions> takeover =
        ParseServerOptions({u"--data"_s, u"d"_s, u"--takeover-after"_s, u"2"_s}, error);
    ASSERT_TRUE(takeover);
    EXPECT_EQ(takeover->TakeoverSeconds, 2);
    // --takeover-after needs a positive whole number; zero, a negative number and a word are
    // refused.
    for (const QString &bad : {u"0"_s, u"-5"_s, u"soon"_s})
        EXPECT_FALSE(ParseServerOptions({u"--data"_s, u"d"_s, u"--takeover-after"_s, bad}, error))
            << bad.toStdString();
    EXPECT_FALSE(ParseServerOptions({u"--listen"_s, u"127.0.0.1:1"_s}, error))
        << "no data directory";
    // An unknown seed name is refused, while demo is accepted elsewhere.
    EXPECT_FALSE(ParseServerOptions({u"--data"_s, u"d"_s, u"--seed"_s, u"other"_s}, error));
}

TEST(TransferConversation, FileNamesCannotLeaveTheUploadFolder)
{
    // SafeName keeps only the last component for either path separator and turns a bare .. into an
    // empty name. It puts _ in front of a leading dot and replaces ?, * and : with _.
    const struct {
        QString In, Out;
    } cases[] = {{u"notes.txt"_s, u"notes.txt"_s},     {u"C:\\dir\\a.zip"_s, u"a.zip"_s},
                 {u"../../etc/passwd"_s, u"passwd"_s}, {u".."_s, QString()},
                 {u".hidden"_s, u"_.hidden"_s},        {u"a?b*c:d"_s, u"a_b_c_d"_s}};
    for (const auto &c : cases)
        EXPECT_EQ(TTransferConversation::SafeName(c.In), c.Out) << c.In.toStdString();
}

TEST(TransferConversation, BytesAndLinesMaySplitAnywhere)
{
    // The environment supplies the policy. Expected says whether a host may connect; Uploader
    // returns the member who announced a file of that name and size from that host, or an empty
    // string.
    QTemporaryDir dir;
    TTransferConversation::TEnvironment environment;
    environment.UploadDir = dir.path();
    environment.Expected = [](const QString &host) { return host == u"127.0.0.1"_s; };
    environment.Uploader = [](const QString &host, const QString &name, qint64 size) {
        return host == u"127.0.0.1"_s && name == u"a.txt"_s && size == 5 ? u"member"_s : QString();
    };
    TTransferConversation conversation(environment, u"127.0.0.1"_s);
    // There are three CRLF-ended JSON lines. Protocol 1 names a user, and protocol 3 announces a
    // 5-byte file whose raw bytes hello follow at once, with no separator before the protocol 2
    // line.
    const QByteArray input =
        "{\"protocol\":1,\"data\":\"{\\\"user\\\":\\\"lumo482\\\"}\"}\r\n"
        "{\"protocol\":3,\"data\":\"{\\\"filename\\\":\\\"a.txt\\\",\\\"filesize\\\":5}\"}\r\n"
        "hello{\"protocol\":2,\"data\":\"\"}\r\n";
    QByteArray replies;
    // Feeding one byte per call shows the parser keeps its state across calls, both inside JSON
    // lines and inside the raw byte count.
    for (const char ch : input) // one byte at a time
        replies += conversation.Feed(&ch, 1);
    // The listed user is the one Uploader returned, not the name sent in protocol 1.
    ASSERT_TRUE(conversation.Listing()) << "the end waits for the file to be listed";
    EXPECT_EQ(conversation.Listing()->User, u"member"_s);
    EXPECT_EQ(conversation.Listing()->FileName + u':'
                  + QString::number(conversation.Listing()->Size),
              u"a.txt:5"_s);
    // Listed releases the held-back final reply. The collected replies then hold three CRLF-ended
    // lines.
    replies += conversation.Listed(QString());
    EXPECT_EQ(replies.count("\r\n"), 3);
    EXPECT_TRUE(replies.contains("\"fileSize\":0"));
    EXPECT_TRUE(replies.contains("\"success\":true"));
    // StoredPath derives the file's place from the upload folder, the member and the file name.
    QFile stored(TTransferConversation::StoredPath(dir.path(), u"member"_s, u"a.txt"_s));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("hello"));
    EXPECT_FALSE(conversation.WantsClose());
    // A line that is not JSON makes the conversation ask to be closed, although a complete
    // transfer before it did not.
    conversation.Feed("not json\r\n", 10);
    EXPECT_TRUE(conversation.WantsClose());
}
// What the n-th attempt meets after n failures, for an account and for an address (names that do
// not exist count for the address only); and what a success or the passing of time undoes.
TEST(LoginLimiter, FailuresSlowThenRefuseUntilForgotten)
{
    using namespace std::chrono_literals;
    // Each row maps a failure count to the delay the next Check reports, with -1 meaning refused.
    // For the account, delays start at 5 failures and double from 500 ms, and 8 failures refuse.
    // Failures with an empty name count for the address only: delays start at 20, are capped at
    // 4000 ms (23 failures give 4000, as do 39), and 40 failures refuse.
    const struct {
        const char *Key;
        bool ByAccount;
        std::vector<std::pair<int, int>>
            AfterFailures; // failures so far -> delay in ms, -1 refused
    } cases[] = {
        {"account", true, {{0, 0}, {4, 0}, {5, 500}, {6, 1000}, {7, 2000}, {8, -1}, {20, -1}}},
        {"address",
         false,
         {{0, 0}, {19, 0}, {20, 500}, {22, 2000}, {23, 4000}, {39, 4000}, {40, -1}}},
    };
    for (const auto &c : cases) {
        TLoginLimiter limiter;
        const auto start = TLoginLimiter::TClock::now();
        int failures = 0;
        for (const auto &[after, delay] : c.AfterFailures) {
            for (; failures < after; ++failures)
                limiter.Failed(c.ByAccount ? u"Demo"_s : QString(), u"127.0.0.1"_s, start);
            const TLoginLimiter::TVerdict verdict = limiter.Check(u"demo"_s, u"127.0.0.1"_s, start);
            EXPECT_EQ(verdict.Refused, delay < 0) << c.Key << " " << after;
            EXPECT_EQ(verdict.Delay.count(), qMax(delay, 0)) << c.Key << " " << after;
        }
        // The refusal lasts 15 minutes from the failures. It is still in force at 14 minutes, gone
        // at 15, and never applies to another account from another address.
        EXPECT_TRUE(limiter.Check(u"demo"_s, u"127.0.0.1"_s, start + 14min).Refused) << c.Key;
        EXPECT_FALSE(limiter.Check(u"demo"_s, u"127.0.0.1"_s, start + 15min).Refused) << c.Key;
        EXPECT_FALSE(limiter.Check(u"other"_s, u"::1"_s, start).Refused) << c.Key;
    }

    TLoginLimiter limiter;
    const auto now = TLoginLimiter::TClock::now();
    // The eighth failure returns the text of the refusal it triggers; the flood tests find the
    // same text in the server log.
    for (int i = 0; i < 7; ++i)
        limiter.Failed(u"demo"_s, u"127.0.0.1"_s, now);
    EXPECT_TRUE(limiter.Failed(u"demo"_s, u"127.0.0.1"_s, now).contains(u"account demo"_s));
    // A success spelled DEMO clears the account's count. The address keeps its own count of 8,
    // below its delay threshold of 20.
    limiter.Succeeded(u"DEMO"_s, u"127.0.0.1"_s);
    EXPECT_FALSE(limiter.Check(u"demo"_s, u"::1"_s, now).Refused) << "a success clears the account";
    EXPECT_EQ(limiter.Check(u"demo"_s, u"127.0.0.1"_s, now).Delay.count(), 0)
        << "the address keeps its 8 failures, below its own limit";
}

// Failures of one account from many addresses, each below its own limits: past what one address
// may make, every attempt on the account waits a little longer, up to two seconds, wherever it
// comes from, and none is refused; a success clears the wait.
TEST(LoginLimiter, AnAccountGuessedFromManyAddressesIsSlowedNeverRefused)
{
    TLoginLimiter limiter;
    const auto now = TLoginLimiter::TClock::now();
    // Each address makes four failures; failures / 4 picks the address. Four stays under the
    // per-address refusal at eight, while the count across all addresses delays from the ninth
    // failure, doubling up to 2000 ms. For example, after 10 failures the check waits 1000 ms,
    // both from an address that never failed and from one that did.
    const std::vector<std::pair<int, int>> afterFailures = {
        {8, 0}, {9, 500}, {10, 1000}, {11, 2000}, {12, 2000}, {60, 2000}}; // -> delay in ms
    int failures = 0;
    for (const auto &[after, delay] : afterFailures) {
        for (; failures < after; ++failures) // four failures an address
            limiter.Failed(u"demo"_s, u"127.0.1.%1"_s.arg(failures / 4), now);
        for (const QString &from : {u"127.0.0.1"_s, u"127.0.1.0"_s}) {
            const TLoginLimiter::TVerdict verdict = limiter.Check(u"Demo"_s, from, now);
            EXPECT_FALSE(verdict.Refused) << after;
            EXPECT_EQ(verdict.Delay.count(), delay) << after << " " << from.toStdString();
        }
    }
    // Why names the count and the limit that produced the delay.
    EXPECT_EQ(limiter.Check(u"demo"_s, u"127.0.0.1"_s, now).Why,
              u"60 failed logins for this account from all addresses"_s);
    limiter.Succeeded(u"demo"_s, u"127.0.0.1"_s);
    EXPECT_EQ(limiter.Check(u"demo"_s, u"127.0.0.1"_s, now).Delay.count(), 0);
}

// Eight failures from one address refuse that address for the account, and no other address.
TEST(LoginLimiter, OneAddressIsRefusedForTheAccountItGuesses)
{
    TLoginLimiter limiter;
    const auto now = TLoginLimiter::TClock::now();
    QString reached;
    for (int i = 0; i < 8; ++i)
        reached = limiter.Failed(u"demo"_s, u"127.0.0.2"_s, now);
    EXPECT_EQ(reached, u"logins refused for 15 minutes after repeated failures: account demo "
                       "from 127.0.0.2"_s);
    EXPECT_TRUE(limiter.Check(u"demo"_s, u"127.0.0.2"_s, now).Refused);
    // The refusal is keyed by account and address together. Another account from the same address
    // passes, and the same account from another address gets no delay, since 8 failures across all
    // addresses are below the threshold of nine.
    EXPECT_FALSE(limiter.Check(u"admin"_s, u"127.0.0.2"_s, now).Refused);
    const TLoginLimiter::TVerdict member = limiter.Check(u"demo"_s, u"127.0.0.1"_s, now);
    EXPECT_FALSE(member.Refused);
    EXPECT_EQ(member.Delay.count(), 0);
    limiter.Succeeded(u"demo"_s, u"127.0.0.1"_s);
    EXPECT_TRUE(limiter.Check(u"demo"_s, u"127.0.0.2"_s, now).Refused)
        << "the member's success does not lift the guesser's refusal";
}

// A transaction whose commit fails is rolled back, so the store takes the next one.
TEST(Store, AFailedCommitLeavesNoTransactionOpen)
{
    // The test reaches the store's only database connection and defers foreign-key checks to
    // commit time. AddAnswer for a missing question therefore succeeds inside the transaction, and
    // the commit fails.
    QTemporaryDir dir;
    TStore store(dir.path());
    const QStringList names = QSqlDatabase::connectionNames();
    ASSERT_EQ(names.size(), 1);
    QSqlQuery(QSqlDatabase::database(names.first())).exec(u"PRAGMA defer_foreign_keys = ON"_s);
    TAnswer orphan; // of a question that does not exist: refused only at the commit
    orphan.QuestionId = 999;
    orphan.NickName = u"n"_s;
    orphan.Content = u"c"_s;
    // InTransaction must surface the failed commit as EStoreError and roll back. If the failed
    // transaction stayed open, starting the next one would fail.
    EXPECT_THROW(store.InTransaction([&] { store.AddAnswer(orphan); }), EStoreError);
    EXPECT_NO_THROW(store.InTransaction([&] { store.AddNotice(u"t"_s, u"c"_s); }));
}

} // namespace
