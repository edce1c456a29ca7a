#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every target shares: a Qt application object made once, and the fuzzer's bytes as Qt sees
// them.
void FuzzInitQt();
inline QByteArray FuzzBytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
// A fresh scratch directory per process; files in it are overwritten by every run.
QString FuzzScratchDir();
// The first byte decides where the input is cut into pieces; the rest is the payload.
QList<QByteArray> FuzzPieces(const QByteArray &input);
