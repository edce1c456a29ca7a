// Reading a settings file as found on disk, and writing one key back.
#include "FuzzSupport.h"

#include "platform/core/IniFile.h"

#include <QFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInitQt();
    const QString fileName = FuzzScratchDir() + QStringLiteral("/Config.dat");
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Reads the fuzzed file. The sections tried are Login, System and the unnamed empty section.
    IniFile ini(fileName);
    const QStringList sections{QStringLiteral("Login"), QStringLiteral("System"), QString()};
    QList<QPair<QString, QString>> before;
    for (const QString &section : sections)
        for (const QString &key : ini.ReadSection(section)) {
            // Section and key are packed into one string separated by '\n'; below, section() index
            // 1 takes everything after the first newline.
            before.append({section + u'\n' + key, ini.ReadString(section, key)});
            // The results are discarded; these calls only exercise the integer and bool parsing.
            ini.ReadInteger(section, key);
            ini.ReadBool(section, key);
        }
    // A failed write ends the run without any checks.
    if (!ini.WriteString(QStringLiteral("Login"), QStringLiteral("UserName"), QStringLiteral("甲")))
        return 0;
    // A write changes its own key only.
    IniFile back(fileName);
    // A fresh object reads the file back from disk, so the check sees what was actually written.
    if (back.ReadString(QStringLiteral("Login"), QStringLiteral("UserName"))
        != QStringLiteral("甲"))
        std::abort();
    for (const auto &[where, value] : before) {
        const QString section = where.section(u'\n', 0, 0);
        const QString key = where.section(u'\n', 1);
        // The written key is skipped case-insensitively, so any casing the input used for that key
        // is left out of the comparison.
        if (section.compare(QStringLiteral("Login"), Qt::CaseInsensitive) == 0
            && key.compare(QStringLiteral("UserName"), Qt::CaseInsensitive) == 0)
            continue;
        // Compared with what the first object reads for the same key.
        if (back.ReadString(section, key) != ini.ReadString(section, key))
            std::abort();
    }
    return 0;
}
