// The server's file-transfer conversation, fed bytes cut anywhere, as a client may send them.
#include "FuzzSupport.h"

#include "TransferConversation.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInitQt();
    const QString uploadDir = FuzzScratchDir() + QStringLiteral("/upload");
    QDir().mkpath(uploadDir);
    TTransferConversation::TEnvironment env;
    env.UploadDir = uploadDir;
    env.Expected = [](const QString &) { return true; };
    // Every announced file is expected, so the bytes reach the disk and the resume path.
    env.Uploader = [](const QString &, const QString &, qint64) { return QStringLiteral("demo"); };
    TTransferConversation conversation(env, QStringLiteral("127.0.0.1"));
    for (const QByteArray &piece : FuzzPieces(FuzzBytes(data, size))) {
        conversation.Feed(piece.constData(), piece.size());
        while (conversation.Listing() && !conversation.WantsClose()) // listed, as the server would
            conversation.Listed(QString());
        if (conversation.WantsClose())
            break;
    }
    TTransferConversation::SafeName(QString::fromUtf8(FuzzBytes(data, size)));
    return 0;
}
