// The HTML helpers of the client and of the server's pages, on members' texts.
#include "FuzzSupport.h"

#include "HtmlText.h"
#include "web/PubFuns.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInitQt();
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    const QString encoded = HtmlEncode(text);
    TextToHtml(text, true);
    TextToHtml(text, false);
    MessageHtml(text);
    const QString escaped = HtmlText::Escape(text);
    if (escaped.contains(u'<') || escaped.contains(u'>'))
        std::abort();
    // No markup passes from one member to another's page.
    for (const QString &member : {HtmlText::MemberText(text), HtmlText::MemberText(encoded)})
        if (member.contains(QStringLiteral("<script"), Qt::CaseInsensitive))
            std::abort();
    if (size >= 4) {
        int seconds = 0;
        std::memcpy(&seconds, data, sizeof seconds);
        SecondsToTimeStr(seconds);
    }
    return 0;
}
