/*
 * Lets a second start of the program ask the running copy to show itself over a local socket named
 * after the lock. The holder builds an InstanceActivation, which listens and emits Requested each
 * time a caller sends the line "show"; Request, in the second copy, sends that line and waits for
 * the "ok" reply. Each wait in Request is bounded by WaitMs.
 */
#include "platform/gui/InstanceActivation.h"

#include "platform/core/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr char Show[] = "show\n";
constexpr char Shown[] = "ok\n";
constexpr int WaitMs = 3000; // a running copy busy for longer is left alone
} // namespace

InstanceActivation::InstanceActivation(const QString &name, QObject *parent)
    : QObject(parent), FServer(new QLocalServer(this))
{
    const QString socket = SingleInstance::SocketName(name);
    // Without a socket name nothing listens, and Listening reports false.
    if (socket.isEmpty())
        return;
    // What a crashed holder left behind; the lock keeps every other copy away from it.
    QLocalServer::removeServer(socket);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &InstanceActivation::Answer);
    FServer->listen(socket);
}

bool InstanceActivation::Listening() const
{
    return FServer->isListening();
}

void InstanceActivation::Answer()
{
    while (QLocalSocket *caller = FServer->nextPendingConnection()) {
        connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
        connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
            // Waits until either a full line or as many bytes as the request holds have arrived.
            if (!caller->canReadLine() && caller->bytesAvailable() < qint64(sizeof Show))
                return;
            if (caller->readLine(sizeof Show) == Show) {
                Q_EMIT Requested();
                caller->write(Shown);
            }
            // The caller is dropped whether or not its line matched; its disconnected signal then
            // deletes it.
            caller->disconnectFromServer();
        });
    }
}

bool InstanceActivation::Request(const QString &name)
{
    const QString socket = SingleInstance::SocketName(name);
    if (socket.isEmpty())
        return false;
    QLocalSocket running;
    running.connectToServer(socket);
    if (!running.waitForConnected(WaitMs) || running.write(Show) < 0
        || !running.waitForBytesWritten(WaitMs))
        return false;
    // Keeps waiting while no full line has arrived, giving up after WaitMs with nothing new.
    while (!running.canReadLine() && running.waitForReadyRead(WaitMs)) {
    }
    // A timeout or any other reply gives false.
    return running.readLine() == Shown;
}
