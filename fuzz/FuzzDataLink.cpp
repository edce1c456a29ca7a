// Reading a data link file as found beside the program.
#include "FuzzSupport.h"

#include "platform/core/DataLink.h"

#include <QFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInitQt();
    // A fixed name in the per-process scratch directory; each run truncates and rewrites it.
    const QString fileName = FuzzScratchDir() + QStringLiteral("/QuestionData.udl");
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        // EDataLinkError is the expected rejection of malformed input; any other exception or a
        // crash counts as a finding.
        DataLink::Read(fileName);
    } catch (const EDataLinkError &) {
    }
    return 0;
}
