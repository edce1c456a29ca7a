/*
 * Converts text for the community's pages in three ways. Escape turns the five HTML-special
 * characters of plain text into entities. MemberText walks client-escaped text and copies only a
 * fixed set of entities and line breaks unchanged, escaping everything else again. PlainText
 * reverses the client's escaping for a short list of sequences, in one pass.
 */
#include "HtmlText.h"

#include <QRegularExpression>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Only &, <, >, double quote and single quote are replaced; every other character is copied as it
// is.
void AppendEscaped(QString &out, QChar ch)
{
    switch (ch.unicode()) {
    case u'&':
        out += u"&amp;"_s;
        break;
    case u'<':
        out += u"&lt;"_s;
        break;
    case u'>':
        out += u"&gt;"_s;
        break;
    case u'"':
        out += u"&quot;"_s;
        break;
    case u'\'':
        out += u"&#39;"_s;
        break;
    default:
        out += ch;
        break;
    }
}

// The length of the allowed construct starting at `at`, or 0.
qsizetype AllowedAt(const QString &text, qsizetype at)
{
    // Compiled once. It is case-insensitive, so "&AMP;" and "<BR />" are accepted too; numeric
    // references may have up to seven decimal or six hex digits.
    static const QRegularExpression allowed(
        u"(?:&(?:amp|lt|gt|quot|nbsp|#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6});|<br\\s*/?>)"_s,
        QRegularExpression::CaseInsensitiveOption);
    // AnchorAtOffsetMatchOption requires the match to begin exactly at `at` instead of anywhere
    // after it.
    const QRegularExpressionMatch match = allowed.match(
        text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    return match.hasMatch() ? match.capturedLength() : 0;
}
} // namespace

QString HtmlText::Escape(const QString &plain)
{
    QString out;
    // Reserves an extra eighth of the length for the entities the output gains.
    out.reserve(plain.size() + plain.size() / 8);
    for (const QChar ch : plain)
        AppendEscaped(out, ch);
    return out;
}

QString HtmlText::MemberText(const QString &escaped)
{
    QString out;
    out.reserve(escaped.size() + escaped.size() / 8);
    for (qsizetype i = 0; i < escaped.size();) {
        const QChar ch = escaped.at(i);
        // The regex runs only where an allowed construct can start. For example, "a &amp; <b>"
        // keeps "&amp;" but becomes "a &amp; &lt;b&gt;".
        const qsizetype length = (ch == u'&' || ch == u'<') ? AllowedAt(escaped, i) : 0;
        if (length > 0) {
            out += escaped.mid(i, length);
            i += length;
        } else {
            AppendEscaped(out, ch);
            ++i;
        }
    }
    return out;
}

QString HtmlText::PlainText(const QString &escaped)
{
    // Longest first: the client writes a line break as "&nbsp;<br>".
    static const std::pair<QStringView, QChar> escapes[] = {
        {u"&nbsp;<br>", u'\r'}, {u"&amp;", u'&'},  {u"&lt;", u'<'},  {u"&gt;", u'>'},
        {u"&quot;", u'"'},      {u"&nbsp;", u' '}, {u"<br>", u'\r'},
    };
    QString out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size();) {
        // Each step compares the escapes against the rest of the text starting at i.
        const QStringView rest = QStringView(escaped).mid(i);
        bool decoded = false;
        if (rest.front() == u'&' || rest.front() == u'<') {
            // Only the first matching escape is used, and decoded output is never scanned again,
            // so "&amp;lt;" becomes "&lt;" and not "<". For example, "a&nbsp;<br>b" becomes
            // "a\rb".
            for (const auto &[escape, plain] : escapes) {
                if (rest.startsWith(escape)) {
                    out += plain;
                    i += escape.size();
                    decoded = true;
                    break;
                }
            }
        }
        // Anything not in the table, such as "&#39;" or "<br/>", is copied one character at a
        // time.
        if (!decoded)
            out += escaped.at(i++);
    }
    return out;
}
