#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

void FuzzInitQt()
{
    static int argc = 1;
    static char name[] = "talvik-fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives until exit, like the program's own
}

QString FuzzScratchDir()
{
    static const auto dir = std::make_unique<QTemporaryDir>();
    return dir->path();
}

QList<QByteArray> FuzzPieces(const QByteArray &input)
{
    QList<QByteArray> pieces;
    if (input.isEmpty())
        return pieces;
    // A step of 1 cuts every byte apart, 0 keeps the input whole.
    const qsizetype step = quint8(input[0]);
    const QByteArray payload = input.mid(1);
    if (step == 0) {
        pieces.append(payload);
        return pieces;
    }
    for (qsizetype at = 0; at < payload.size(); at += step)
        pieces.append(payload.mid(at, step));
    return pieces;
}
