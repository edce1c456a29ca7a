// The system's credential store as the login dialog meets it, through QtKeychain on a session bus
// of the test's own (see CMakeLists.txt): one where nothing answers (a bare X server, a headless
// session), and one where the Secret Service (gnome-keyring) keeps the secrets.
#include "platform/core/CredentialStore.h"
#include "support/ChildProcess.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString SecretsName = u"org.freedesktop.secrets"_s;

bool OnTheBus(const QString &name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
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

    QTemporaryDir FHome;
};

TEST_F(CredentialStoreTest, WithoutAServiceNothingIsKeptAndEveryCallAnswers)
{
    ASSERT_FALSE(OnTheBus(SecretsName));
    EXPECT_FALSE(CredentialStore::Write(u"demo"_s, u"demo123"_s));
    EXPECT_EQ(CredentialStore::Read(u"demo"_s), std::nullopt);
    EXPECT_FALSE(CredentialStore::Remove(u"demo"_s));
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

    EXPECT_EQ(CredentialStore::Read(u"demo"_s), std::nullopt);
    ASSERT_TRUE(CredentialStore::Write(u"demo"_s, u"demo123"_s));
    EXPECT_EQ(CredentialStore::Read(u"demo"_s), u"demo123"_s);
    ASSERT_TRUE(CredentialStore::Write(u"demo"_s, u"新 密码"_s)); // one entry per key, replaced
    EXPECT_EQ(CredentialStore::Read(u"demo"_s), u"新 密码"_s);
    EXPECT_EQ(CredentialStore::Read(u"admin"_s), std::nullopt); // keys are apart
    EXPECT_TRUE(CredentialStore::Remove(u"demo"_s));
    EXPECT_EQ(CredentialStore::Read(u"demo"_s), std::nullopt);
    service.Terminate();
    EXPECT_TRUE(service.WaitForFinished(10000));
}

} // namespace
