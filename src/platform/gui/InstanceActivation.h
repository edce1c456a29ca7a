#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// The holder of a SingleInstance listens on a local socket beside its lock; a second start asks it
// there to bring its window up before the second copy ends. Only the member can reach the socket:
// it lies in the member's own runtime directory and is made owner-only.
class InstanceActivation : public QObject {
    Q_OBJECT

public:
    // Listens for the name's second starts; call only while holding the name's SingleInstance.
    explicit InstanceActivation(const QString &name, QObject *parent = nullptr);
    bool Listening() const;

    // Asks the copy that holds the name to show itself; true once it has answered.
    static bool Request(const QString &name);

Q_SIGNALS:
    void Requested();

private:
    void Answer();

    QLocalServer *FServer;
};
