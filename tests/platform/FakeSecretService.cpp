// fake_secret_service DELAY_MS|never: takes the Secret Service's name on the session bus and
// answers every call with a failure after DELAY_MS, as a keyring whose unlock prompt stays open
// that long does, or never. Only the reading of its properties, which comes before every call,
// fails at once. Prints "call MEMBER" for each call it takes and "answered MEMBER" for
// each answer, so that a test can follow it without guessing at times.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void Say(const char *what, const QString &member)
{
    std::printf("%s %s\n", what, qPrintable(member));
    std::fflush(stdout);
}

class TSlowSecrets : public QDBusVirtualObject {
public:
    explicit TSlowSecrets(int delayMs) : FDelayMs(delayMs) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        Say("call", message.member());
        if (message.interface() == u"org.freedesktop.DBus.Properties"_s)
            return Answer(message, connection);
        if (FDelayMs < 0)
            return true; // held: never answered
        QTimer::singleShot(FDelayMs, this, [message, connection] { Answer(message, connection); });
        return true;
    }

    static bool Answer(const QDBusMessage &message, const QDBusConnection &connection)
    {
        QDBusConnection(connection).send(
            message.createErrorReply(QDBusError::Failed, u"the keyring stayed locked"_s));
        Say("answered", message.member());
        return true;
    }

private:
    int FDelayMs;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString delay = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"never"_s;
    TSlowSecrets secrets(delay == u"never"_s ? -1 : delay.toInt());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(u"/"_s, &secrets, QDBusConnection::SubPath)
        || !bus.registerService(u"org.freedesktop.secrets"_s)) {
        std::fprintf(stderr, "cannot take the Secret Service's name on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}
