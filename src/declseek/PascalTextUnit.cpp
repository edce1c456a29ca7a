/*
 * Reads Pascal source without compiling it: a small lexer splits text into words, one-character
 * symbols, quoted strings and directives ({$…} or (*$…*)), dropping comments and whitespace.
 * UnitHeaderName and UsesNames walk those tokens for the unit's name and the names of its uses
 * clauses, joining dotted names through DottedName. Directives runs the lexer in directives-only
 * mode to collect include and define directives with their spans. WithMacrosExpanded repeats each
 * line that names a defined macro with the macros replaced, and Decode turns raw bytes into the
 * text the others take.
 */
#include "declseek/PascalTextUnit.h"

#include "platform/core/AnsiCodePage.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace PascalText {
namespace {

enum class TTokenKind { Word, Symbol, Text, Directive };

struct TToken {
    TTokenKind Kind = TTokenKind::Symbol;
    // Start and End are offsets into the lexed text, End exclusive; Directives records them as
    // each include's span.
    qsizetype Start = 0;
    qsizetype End = 0;
    QStringView Body; // a word, a symbol, or a directive without its braces and "$"
};

bool IsAsciiLetter(QChar c)
{
    // OR-ing 0x20 folds ASCII upper case onto lower case so one range test covers both, e.g. 'A'
    // (0x41) becomes 'a' (0x61).
    return (c.unicode() | 0x20) >= u'a' && (c.unicode() | 0x20) <= u'z';
}

bool IsWordStart(QChar c)
{
    // Letters above ASCII count too, so identifiers written with non-Latin letters stay single
    // words.
    return IsAsciiLetter(c) || c == u'_' || (c.unicode() >= 0x80 && c.isLetter());
}

bool IsLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool IsWordPart(QChar c)
{
    return IsWordStart(c) || (c >= u'0' && c <= u'9');
}

// Tokens of Pascal source, comments skipped; with DirectivesOnly, the directives alone.
class TLexer {
public:
    explicit TLexer(QStringView text, bool DirectivesOnly = false)
        : FText(text), FDirectivesOnly(DirectivesOnly)
    {}

    // Returns false once the text is used up; token holds a new value only when it returns true.
    bool Next(TToken &token)
    {
        while (FPos < FText.size()) {
            const qsizetype start = FPos;
            const QChar c = FText[FPos];
            // Quotes still reach the string branch in this mode, so a "{" inside a string literal
            // is not taken for a comment's start.
            if (FDirectivesOnly && c != u'/' && c != u'{' && c != u'(' && c != u'\'') {
                ++FPos; // no word or symbol holds a comment's or a string's start
            } else if (c.unicode() <= 0x20) {
                ++FPos;
            } else if (c == u'/' && At(u"//")) {
                while (FPos < FText.size() && !IsLineEnd(FText[FPos]))
                    ++FPos;
            } else if (c == u'{') {
                if (Enclosed(start, 1, u"}", token))
                    return true;
            } else if (c == u'(' && At(u"(*")) {
                if (Enclosed(start, 2, u"*)", token))
                    return true;
            } else if (c == u'\'') {
                ++FPos;
                // A string also ends at a line end without a closing quote. E.g. 'it''s': after
                // "it" a quote is followed by another, so both are stepped over; the quote after
                // "s" is not, so the loop breaks and Body keeps the quotes as written.
                while (FPos < FText.size() && !IsLineEnd(FText[FPos])) {
                    if (FText[FPos++] != u'\'')
                        continue;
                    if (FPos == FText.size() || FText[FPos] != u'\'')
                        break;
                    ++FPos; // a doubled quote stands for one
                }
                token = {TTokenKind::Text, start, FPos, FText.sliced(start, FPos - start)};
                if (!FDirectivesOnly)
                    return true;
            } else if (FDirectivesOnly) {
                ++FPos;
            } else if (IsWordStart(c)) {
                while (FPos < FText.size() && IsWordPart(FText[FPos]))
                    ++FPos;
                token = {TTokenKind::Word, start, FPos, FText.sliced(start, FPos - start)};
                return true;
            } else {
                // Each symbol is one character, so ":=" comes out as two tokens.
                ++FPos;
                token = {TTokenKind::Symbol, start, FPos, FText.sliced(start, 1)};
                return true;
            }
        }
        return false;
    }

private:
    bool At(QStringView what) const { return FText.sliced(FPos).startsWith(what); }

    // A comment or, when "$" follows its opening, a directive.
    bool Enclosed(qsizetype start, qsizetype open, QStringView close, TToken &token)
    {
        const qsizetype end = FText.indexOf(close, start + open);
        const qsizetype bodyEnd = end < 0 ? FText.size() : end;
        FPos = end < 0 ? FText.size() : end + close.size();
        const qsizetype body = start + open;
        // body < bodyEnd keeps "{}" at the very end of the text from being read past.
        if (body < bodyEnd && FText[body] == u'$') {
            token = {TTokenKind::Directive, start, FPos,
                     FText.sliced(body + 1, bodyEnd - body - 1)};
            return true;
        }
        return false;
    }

    QStringView FText;
    bool FDirectivesOnly;
    qsizetype FPos = 0;
};

bool IsWord(const TToken &token, QLatin1StringView word)
{
    return token.Kind == TTokenKind::Word && token.Body.compare(word, Qt::CaseInsensitive) == 0;
}

bool IsSymbol(const TToken &token, char16_t symbol)
{
    // Symbol tokens are always one character long, so Body[0] is the whole symbol.
    return token.Kind == TTokenKind::Symbol && token.Body[0] == symbol;
}

// A dotted name from its first word on; token is left on what follows it.
QString DottedName(TLexer &lexer, TToken &token, bool &more)
{
    // more turns false when the text ends. A dot not followed by a word ends the name without it:
    // "Unit1.;" gives "Unit1" and leaves token on ";".
    QString name = token.Body.toString();
    while ((more = lexer.Next(token)) && IsSymbol(token, u'.')) {
        if (!(more = lexer.Next(token)) || token.Kind != TTokenKind::Word)
            return name;
        name += u'.' + token.Body.toString();
    }
    return name;
}

} // namespace

QString Decode(const QByteArray &Bytes)
{
    // Used when Qt can tell the encoding from the start of the data.
    if (const auto encoding = QStringConverter::encodingForData(Bytes))
        return QStringDecoder(*encoding)(Bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(Bytes);
    // Any invalid UTF-8 sequence sends the whole file through the ANSI code page instead.
    return utf8.hasError() ? AnsiCodePage::ToUnicode(Bytes) : text;
}

QString UnitHeaderName(QStringView Text)
{
    TLexer lexer(Text);
    TToken token;
    bool more = lexer.Next(token);
    // Directives before the header are passed over; text whose first other token is not "unit",
    // such as a program, gives an empty name.
    while (more && token.Kind == TTokenKind::Directive)
        more = lexer.Next(token);
    if (!more || !IsWord(token, "unit"_L1) || !lexer.Next(token) || token.Kind != TTokenKind::Word)
        return {};
    return DottedName(lexer, token, more);
}

QStringList UsesNames(QStringView Text)
{
    QStringList names;
    TLexer lexer(Text);
    TToken token;
    bool more = lexer.Next(token);
    while (more) {
        // Every "uses" word counts, so the interface and implementation clauses are both
        // collected, in the order they appear.
        if (!IsWord(token, "uses"_L1)) {
            more = lexer.Next(token);
            continue;
        }
        // name [in 'file'] {, name [in 'file']} ;  (directives inside are skipped)
        more = lexer.Next(token);
        while (more && !IsSymbol(token, u';')) {
            // "in" and the quoted file name after it are skipped; DottedName already leaves token
            // on what follows the name, hence continue without calling Next.
            if (token.Kind == TTokenKind::Word && !IsWord(token, "in"_L1)) {
                names.append(DottedName(lexer, token, more));
                continue;
            }
            more = lexer.Next(token);
        }
    }
    return names;
}

TDirectives Directives(QStringView Text)
{
    // DotMatchesEverything lets a directive body that spans lines still match.
    static const QRegularExpression include(u"^(?:i|include)\\s+(.+)$"_s,
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression macro(u"^define\\s+(\\w+)\\s*:=(.*)$"_s,
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    TDirectives found;
    TLexer lexer(Text, true);
    TToken token;
    while (lexer.Next(token)) {
        if (token.Kind != TTokenKind::Directive)
            continue;
        if (const auto match = include.match(token.Body.toString()); match.hasMatch()) {
            QString file = match.captured(1).trimmed();
            if (file.size() >= 2 && file.startsWith(u'\'') && file.endsWith(u'\''))
                file = file.sliced(1, file.size() - 2);
            // A name starting with "%" inserts a value rather than a file, so it is not recorded
            // as an include.
            if (!file.isEmpty() && !file.startsWith(u'%'))
                found.Includes.append({token.Start, token.End, file});
        } else if (const auto definition = macro.match(token.Body.toString());
                   definition.hasMatch()) {
            // A define without ":=" does not match and is not recorded.
            found.Macros.append(TMacro{definition.captured(1), definition.captured(2).trimmed()});
        }
    }
    return found;
}

QString WithMacrosExpanded(QStringView Text, const QList<TMacro> &Macros)
{
    if (Macros.isEmpty())
        return Text.toString();
    QHash<QString, QString> values; // the last definition of a name counts
    QStringList names;
    for (const TMacro &macro : Macros) {
        values.insert(macro.Name.toLower(), macro.Value);
        names.append(QRegularExpression::escape(macro.Name));
    }
    // The word boundaries keep a macro name inside a longer identifier from being replaced.
    const QRegularExpression used(u"\\b(?:"_s + names.join(u'|') + u")\\b"_s,
                                  QRegularExpression::CaseInsensitiveOption);
    const auto expand = [&](const QString &line) -> QString {
        QString expanded;
        qsizetype pos = 0;
        for (auto it = used.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            expanded += QStringView(line).sliced(pos, match.capturedStart() - pos);
            // Keys were lower-cased when stored, so a match in any case finds its value.
            expanded += values.value(match.captured().toLower());
            pos = match.capturedEnd();
        }
        expanded += QStringView(line).sliced(pos);
        return expanded;
    };
    QString out;
    // Each original line is kept and the expanded copy added after it only when it differs: with X
    // := 1, "a := X;" gives "a := X;\na := 1;\n".
    for (const QStringView line : Text.split(u'\n')) {
        out += line;
        out += u'\n';
        QString expanded = line.toString();
        // Four rounds cover macros whose values name other macros; a macro that names itself stops
        // after the fourth.
        for (int round = 0; round < 4 && expanded.contains(used); ++round) // macros of macros
            expanded = expand(expanded);
        if (expanded != line) {
            out += expanded;
            out += u'\n';
        }
    }
    return out;
}

} // namespace PascalText
