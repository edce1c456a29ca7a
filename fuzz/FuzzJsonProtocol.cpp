// The JSON reader, the envelope and every decoder behind it, on what the server may send.
#include "FuzzSupport.h"

#include "platform/core/AnsiCodePage.h"
#include "platform/core/Json.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolPostQuestionUnit.h"

#include <cstdlib>

namespace {
// Runs every decoder on one text. Only three are guarded against EJsonError, so any exception
// escaping the others ends the run as a finding.
void Decode(const QString &body)
{
    // Output variables are shared by the decoders and their values are discarded.
    QString a, b;
    int i = 0, j = 0, k = 0;
    bool flag = false;
    try {
        ParseLoginResult(body, a, b, i);
    } catch (const EJsonError &) {
    }
    try {
        TMeInfo me;
        ParseUserInfo(body, &me);
    } catch (const EJsonError &) {
    }
    try {
        TProtocolPostQuestion record;
        ParseQuestionRecord(body, &record);
    } catch (const EJsonError &) {
    }
    ParseAnswerResult(body, a);
    ParseSuccess(body);
    ParsePostQuestionResult(body, a, j, k);
    ParseUploadResult(body, flag, a, b);
    ParseNotice(body, i, a, b);
    ParseChagePwdResult(body);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInitQt();
    const QByteArray bytes = FuzzBytes(data, size);
    // The same bytes are decoded twice, through the ANSI code page and as UTF-8.
    for (const QString &text : {AnsiCodePage::ToUnicode(bytes), QString::fromUtf8(bytes)}) {
        TJsonObject value;
        if (TJsonObject::TryParse(text, value)) {
            // The reader accepts everything the writer writes.
            TJsonObject again;
            // Round trip: text written from a parsed object must parse again, otherwise the run
            // aborts.
            if (!TJsonObject::TryParse(value.ToText(), again))
                std::abort();
        }
        int protocol = 0;
        QString body;
        if (UnpackProtocol(text, protocol, body))
            Decode(body);
        // Decode also runs on the whole text, unpacked or not, so the decoders see the raw input
        // too.
        Decode(text);
    }
    return 0;
}
