// The transfer client's reading of the server's answer lines.
#include "FuzzSupport.h"

#include "platform/core/AnsiCodePage.h"
#include "transfer/FileTransferClientUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInitQt();
    const QByteArray bytes = FuzzBytes(data, size);
    // Each line is tried as code-page text and as UTF-8.
    for (const QString &line : {AnsiCodePage::ToUnicode(bytes), QString::fromUtf8(bytes)}) {
        bool allowed = false;
        QString mes;
        int fileSize = 0;
        // The outputs are discarded; the run only checks that malformed answer lines neither crash
        // nor throw.
        TTcpFileTransfer::ParseAllowedReply(line, allowed, mes);
        TTcpFileTransfer::ParseFileSizeReply(line, fileSize);
    }
    return 0;
}
