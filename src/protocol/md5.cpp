/*
 * Computes MD5 digests of strings, encoded in the system ANSI code page, and of files read through
 * a mapping. It also renders digests as lowercase hex text.
 */
#include "protocol/md5.h"

#include "platform/core/AnsiCodePage.h"
#include "platform/core/MappedFile.h"

#include <algorithm>

QString Md5ToHex(const TMD5Digest &Digest)
{
    static const char16_t hex[] = u"0123456789abcdef";
    QString text(32, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) {
        // Each byte becomes two digits, high nibble first; for example, 0x3A gives "3a".
        text[2 * i] = QChar(hex[Digest[i] >> 4]);
        text[2 * i + 1] = QChar(hex[Digest[i] & 0xF]);
    }
    return text;
}

QString Md5Text(const QString &Value, int Bits)
{
    const QByteArray bytes = AnsiCodePage::FromUnicode(Value);
    Md5Hasher hasher;
    hasher.Update(bytes.constData(), std::size_t(bytes.size()));
    const QString digits = Md5ToHex(hasher.Final());
    // Bits 16 keeps the 16 digits at indices 8 to 23. Any other value returns all 32.
    return Bits == 16 ? digits.mid(8, 16) : digits;
}

TMD5Digest Md5OfFile(const QString &FileName)
{
    Md5Hasher hasher;
    const MappedFile file(FileName);
    // Fed in slices so the sequential read-ahead stays just ahead of the digest.
    constexpr qint64 slice = 8 << 20;
    // The slices are 8 MiB, so a 20 MiB file is hashed as 8, 8 and 4 MiB. An empty file skips the
    // loop.
    for (qint64 offset = 0; offset < file.Size(); offset += slice)
        hasher.Update(file.Data() + offset, std::size_t(std::min(slice, file.Size() - offset)));
    return hasher.Final();
}
