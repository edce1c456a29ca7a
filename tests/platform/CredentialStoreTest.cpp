// The system's credential store as the login dialog meets it, through QtKeychain on a session bus
// of the test's own (see CMakeLists.txt): one where nothing answers (a bare X server, a headless
// session), one where the Secret Service (gnome-keyring) keeps the secrets, and one whose Secret
// Service keeps its callers waiting, for seconds or for ever.
#include "platform/core/CredentialStore.h"
#include "support/ChildProcess.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString SecretsName = u"org.freedesktop.secrets"_s;

bool OnTheBus(const QString &name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

// Each call's verdict, and how often it came: a verdict must come once, and only to a caller
// still there.
struct TVerdicts {
    int Count = 0;
    std::optional<bool> Wrote, Removed;
    std::optional<std::optional<QString>> Read;

    bool FoundNothing() const { return Read && !*Read; }

    void Ask(const QString &key, const QObject *context)
    {
        CredentialStore::Write(key, u"demo123"_s, context, [this](bool ok) {
            ++Count;
            Wrote = ok;
        });
        CredentialStore::Read(key, context, [this](std::optional<QString> secret) {
            ++Count;
            Read = std::move(secret);
        });
        CredentialStore::Remove(key, context, [this](bool ok) {
            ++Count;
            Removed = ok;
        });
    }
};

// The calls of a test that waits for each store answer in turn.
bool WriteNow(const QString &key, const QString &secret)
{
    std::optional<bool> verdict;
    CredentialStore::Write(key, secret, QCoreApplication::instance(),
                           [&](bool ok) { verdict = ok; });
    return PumpUntil([&] { return verdict.has_value(); }, 20000) && *verdict;
}

std::optional<QString> ReadNow(const QString &key)
{
    std::optional<std::optional<QString>> verdict;
    CredentialStore::Read(key, QCoreApplication::instance(),
                          [&](std::optional<QString> secret) { verdict = std::move(secret); });
    return PumpUntil([&] { return verdict.has_value(); }, 20000) ? *verdict : std::nullopt;
}

bool RemoveNow(const QString &key)
{
    std::optional<bool> verdict;
    CredentialStore::Remove(key, QCoreApplication::instance(), [&](bool ok) { verdict = ok; });
    return PumpUntil([&] { return verdict.has_value(); }, 20000) && *verdict;
}

class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "runs on a session bus of its own: start it through ctest";
        // What is started on the bus keeps its files here, never in the member's home.
        ASSERT_TRUE(FHome.isValid());
        qputenv("HOME", QFile::encodeName(FHome.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FHome.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(FHome.filePath(u"data"_s)));
    }

    QString Path(const QString &name) const { return FHome.filePath(name); }

    // The Secret Service of fake_secret_service, answering after `delay` ("never" for never).
    void StartSlowService(TChildProcess &service, const QString &delay,
                          const QString &out = u"service.out"_s)
    {
        ASSERT_TRUE(service.Start(QCoreApplication::applicationDirPath()
                                      + u"/fake_secret_service"_s,
                                  {delay}, Path(out), Path(out + u".err"_s)));
        ASSERT_TRUE(PumpUntil([] { return OnTheBus(SecretsName); }, 20000));
    }

    QByteArray ServiceSaid(const QString &out = u"service.out"_s) const
    {
        QFile file(Path(out));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int Said(const QString &what, const QString &out = u"service.out"_s) const
    {
        return int(ServiceSaid(out).count(what.toUtf8()));
    }

    QTemporaryDir FHome;
};

TEST_F(CredentialStoreTest, WithoutAServiceNothingIsKeptAndEveryCallAnswers)
{
    ASSERT_FALSE(OnTheBus(SecretsName));
    TVerdicts verdicts;
    verdicts.Ask(u"demo"_s, QCoreApplication::instance());
    ASSERT_TRUE(PumpUntil([&] { return verdicts.Count == 3; }, 20000));
    EXPECT_EQ(verdicts.Wrote, false);
    EXPECT_TRUE(verdicts.FoundNothing());
    EXPECT_EQ(verdicts.Removed, false);
}

TEST_F(CredentialStoreTest, TheSecretServiceKeepsReplacesAndForgetsASecret)
{
    const QString keyring = QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s);
    if (keyring.isEmpty())
        GTEST_SKIP() << "gnome-keyring is not installed (scripts/install-deps.sh installs it)";
    // Its login keyring made and unlocked with a password read from its input, as a session
    // login does.
    const QString password = Path(u"login-password"_s);
    QFile file(password);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("session") == 7);
    file.close();
    TChildProcess service;
    ASSERT_TRUE(service.Start(keyring,
                              {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s},
                              Path(u"keyring.out"_s), Path(u"keyring.err"_s), password));
    ASSERT_TRUE(PumpUntil([] { return OnTheBus(SecretsName); }, 20000))
        << "gnome-keyring-daemon did not take its name on the bus";

    EXPECT_EQ(ReadNow(u"demo"_s), std::nullopt);
    ASSERT_TRUE(WriteNow(u"demo"_s, u"demo123"_s));
    EXPECT_EQ(ReadNow(u"demo"_s), u"demo123"_s);
    ASSERT_TRUE(WriteNow(u"demo"_s, u"新 密码"_s)); // one entry per key, replaced
    EXPECT_EQ(ReadNow(u"demo"_s), u"新 密码"_s);
    EXPECT_EQ(ReadNow(u"admin"_s), std::nullopt); // keys are apart
    EXPECT_TRUE(RemoveNow(u"demo"_s));
    EXPECT_EQ(ReadNow(u"demo"_s), std::nullopt);
    service.Terminate();
    EXPECT_TRUE(service.WaitForFinished(10000));
}

// Longer than a caller could have waited for it (an unlock prompt left open): every call is
// answered once, after the store answered, to the callers still there; the event loop ran all
// the while. The store takes one call at a time.
TEST_F(CredentialStoreTest, ALateStoreAnswersEveryCallOnceAndNeverBlocks)
{
    TChildProcess service;
    StartSlowService(service, u"6000"_s);
    std::optional<bool> wrote;
    std::optional<std::optional<QString>> read;
    int answers = 0;
    {
        QObject leaves; // a caller that went away, as a login dialog closed early does
        CredentialStore::Write(u"demo"_s, u"demo123"_s, &leaves, [&](bool ok) {
            ++answers;
            wrote = ok;
        });
    }
    CredentialStore::Read(u"demo"_s, QCoreApplication::instance(),
                          [&](std::optional<QString> secret) {
                              ++answers;
                              read = std::move(secret);
                          });
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] { ++ticks; });
    tick.start(50);
    ASSERT_TRUE(PumpUntil([&] { return read.has_value(); }, 30000))
        << "the store said:\n" << ServiceSaid().toStdString();
    EXPECT_EQ(Said(u"answered OpenSession"_s), 2) << "answered before the store did";
    EXPECT_GT(ticks, 100) << "the event loop stood still while the store made its callers wait";
    EXPECT_EQ(*read, std::nullopt);
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(wrote.has_value());
}

// A store that never answers holds nothing up; when it goes, every waiting call ends once, as
// one that found no store.
TEST_F(CredentialStoreTest, AStoreThatNeverAnswersHoldsNothingUp)
{
    TChildProcess service;
    StartSlowService(service, u"never"_s);
    TVerdicts verdicts;
    verdicts.Ask(u"demo"_s, QCoreApplication::instance());
    ASSERT_TRUE(PumpUntil([&] { return Said(u"call OpenSession"_s) == 1; }, 20000));
    EXPECT_EQ(verdicts.Count, 0);
    service.Terminate();
    ASSERT_TRUE(service.WaitForFinished(10000));
    ASSERT_TRUE(PumpUntil([&] { return verdicts.Count == 3; }, 30000));
    EXPECT_EQ(verdicts.Wrote, false);
    EXPECT_TRUE(verdicts.FoundNothing());
    EXPECT_EQ(verdicts.Removed, false);
    // Calls still waiting when the program ends go with it.
    TChildProcess another;
    StartSlowService(another, u"never"_s, u"another.out"_s);
    TVerdicts atExit;
    atExit.Ask(u"demo"_s, QCoreApplication::instance());
    ASSERT_TRUE(PumpUntil([&] { return Said(u"call OpenSession"_s, u"another.out"_s) == 1; },
                          20000));
}

} // namespace
