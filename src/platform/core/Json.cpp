/*
 * Keeps an nlohmann ordered_json value behind TJsonObject, whose TValue keeps the library out of
 * the header. Parsing feeds the QString through TParserInput into the library's non-throwing
 * parser. TParserInput makes UTF-8 one character at a time, escapes raw control characters inside
 * strings and cuts off texts nested beyond MaxDepth. Write and WriteString, not dump, produce the
 * text of strings and containers. The getters convert leniently: a missing key or a non-object
 * gives 0, false, an empty string or a null value, and other types are converted.
 */
#include "platform/core/Json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iterator>
#include <string>

using json = nlohmann::ordered_json;

// ordered_json keeps keys in insertion order, so ToText writes an object's keys in the order they
// were read or put.
struct TJsonObject::TValue {
    json Value = json::object();
};

namespace {

std::string Utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString FromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Deeper texts are refused: the writer, which serialises a nested value read as a string,
// recurses once per level, and the messages of the system nest only a few levels.
constexpr int MaxDepth = 512;

// The UTF-8 bytes of a text as the strict parser wants them, made as it reads them, so that no
// converted copy of a long message is ever held. A peer built like us sends control characters
// raw inside strings: they come escaped. A text nested too deeply ends there, and the parser then
// refuses it. Only ever compared with the end, the default-constructed input.
class TParserInput {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    // The end marker: FAt and FCount are both 0, so AtEnd holds, and Load is never called on it.
    TParserInput() = default;
    explicit TParserInput(const QString &text) : FNext(text.cbegin()), FEnd(text.cend()) { Load(); }

    const char &operator*() const { return FBytes[FAt]; }
    TParserInput &operator++()
    {
        if (++FAt == FCount)
            Load();
        return *this;
    }
    bool operator==(const TParserInput &other) const { return AtEnd() == other.AtEnd(); }

private:
    bool AtEnd() const { return FAt == FCount; }

    // The bytes of the next character.
    void Load()
    {
        FAt = FCount = 0;
        if (FNext == FEnd)
            return;
        // A surrogate pair becomes one code point, e.g. U+D83D U+DE00 gives U+1F600, which Encode
        // writes as four bytes.
        char32_t ch = (FNext++)->unicode();
        if (QChar::isHighSurrogate(ch) && FNext != FEnd && FNext->isLowSurrogate())
            ch = QChar::surrogateToUcs4(char16_t(ch), (FNext++)->unicode());
        else if (QChar::isSurrogate(ch))
            ch = '?'; // as QString::toUtf8 writes a lone surrogate
        if (ch >= 0x80) {
            Encode(ch);
        } else if (!Follow(char(ch))) {
            // The parser then sees an unfinished text and returns a discarded value.
            FNext = FEnd; // too deep
        } else if (FInString && ch < 0x20) {
            Escape(char(ch));
        } else {
            FBytes[FCount++] = char(ch);
        }
    }

    // Keeps track of strings and nesting; false once the text is nested too deeply.
    bool Follow(char ch)
    {
        if (FInString) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string.
            if (FEscaped)
                FEscaped = false;
            else if (ch == '\\')
                FEscaped = true;
            else if (ch == '"')
                FInString = false;
        } else if (ch == '"') {
            FInString = true;
        } else if (ch == '[' || ch == '{') {
            // E.g. 512 opening brackets pass; the 513th raises FDepth to 513, and Load cuts the
            // text off.
            return ++FDepth <= MaxDepth;
        } else if (ch == ']' || ch == '}') {
            --FDepth;
        }
        return true;
    }

    // The short form where there is one: the parser keeps the escaped text of a string while it
    // reads it, and line breaks are common in messages.
    void Escape(char ch)
    {
        static const char hex[] = "0123456789abcdef";
        static const char shortForms[][2] = {
            {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};
        FBytes[FCount++] = '\\';
        for (const auto &[control, letter] : shortForms) {
            if (ch == control) {
                FBytes[FCount++] = letter;
                return;
            }
        }
        for (const char byte : {'u', '0', '0', hex[ch >> 4], hex[ch & 0xF]})
            FBytes[FCount++] = byte;
    }

    void Encode(char32_t ch)
    {
        // tail counts the continuation bytes: 1 below U+0800, 2 below U+10000, else 3. E.g. U+00E9
        // gives 0xC3 0xA9.
        const int tail = ch < 0x800 ? 1 : ch < 0x10000 ? 2 : 3;
        static const unsigned char lead[] = {0, 0xC0, 0xE0, 0xF0};
        FBytes[0] = char(lead[tail] | (ch >> (6 * tail)));
        for (int i = 1; i <= tail; ++i)
            FBytes[i] = char(0x80 | ((ch >> (6 * (tail - i))) & 0x3F));
        FCount = tail + 1;
    }

    const QChar *FNext = nullptr;
    const QChar *FEnd = nullptr;
    char FBytes[6] = {};
    int FAt = 0;
    int FCount = 0;
    bool FInString = false;
    bool FEscaped = false;
    int FDepth = 0;
};

// Puts a backslash before quote, backslash and slash only. Every other byte, control or multibyte,
// is copied unchanged, and copying stops at the first NUL byte.
void WriteString(const std::string &text, std::string &out)
{
    out += '"';
    for (const char ch : text) {
        if (ch == '\0')
            break;
        if (ch == '"' || ch == '\\' || ch == '/')
            out += '\\';
        out += ch;
    }
    out += '"';
}

void Write(const json &value, std::string &out)
{
    switch (value.type()) {
    // Written without spaces, e.g. {"a":[1,true]}.
    case json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            WriteString(it.key(), out);
            out += ':';
            Write(it.value(), out);
        }
        out += '}';
        break;
    }
    case json::value_t::array: {
        out += '[';
        bool first = true;
        for (const json &element : value) {
            if (!first)
                out += ',';
            first = false;
            Write(element, out);
        }
        out += ']';
        break;
    }
    case json::value_t::string:
        WriteString(value.get_ref<const std::string &>(), out);
        break;
    default: // numbers, booleans, null
        out += value.dump();
        break;
    }
}

// An array or a scalar has no keys, so a lookup on it gives null instead of throwing.
const json *Find(const json &object, const QString &key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(Utf8(key));
    return it == object.end() ? nullptr : &*it;
}

} // namespace

TJsonObject::TJsonObject() : FValue(std::make_unique<TValue>()) {}
TJsonObject::TJsonObject(std::unique_ptr<TValue> value) : FValue(std::move(value)) {}
// Copies are deep: each object owns its TValue, so changing a copy never touches the original.
TJsonObject::TJsonObject(const TJsonObject &other) : FValue(std::make_unique<TValue>(*other.FValue))
{}
TJsonObject &TJsonObject::operator=(const TJsonObject &other)
{
    if (this != &other)
        FValue = std::make_unique<TValue>(*other.FValue);
    return *this;
}
// A moved-from object holds a null FValue, so it may only be assigned to or destroyed.
TJsonObject::TJsonObject(TJsonObject &&) noexcept = default;
TJsonObject &TJsonObject::operator=(TJsonObject &&) noexcept = default;
TJsonObject::~TJsonObject() = default;

TJsonObject TJsonObject::Parse(const QString &text)
{
    TJsonObject result;
    if (!TryParse(text, result))
        throw EJsonError("not a JSON text: " + Utf8(text.left(64)));
    return result;
}

bool TJsonObject::TryParse(const QString &text, TJsonObject &out)
{
    // The final false makes the parser return a discarded value instead of throwing. Any JSON text
    // parses: an array or a scalar as well as an object.
    json parsed = json::parse(TParserInput(text), TParserInput(), nullptr, false);
    if (parsed.is_discarded())
        return false;
    auto value = std::make_unique<TValue>();
    value->Value = std::move(parsed);
    // out is replaced only on success; a failed TryParse leaves it unchanged.
    out = TJsonObject(std::move(value));
    return true;
}

bool TJsonObject::IsObject() const
{
    return FValue->Value.is_object();
}
bool TJsonObject::Has(const QString &key) const
{
    return Find(FValue->Value, key) != nullptr;
}

void TJsonObject::Put(const QString &key, qint64 value)
{
    // A key already present keeps its place in the order and takes the new value.
    FValue->Value[Utf8(key)] = value;
}
void TJsonObject::Put(const QString &key, bool value)
{
    FValue->Value[Utf8(key)] = value;
}
void TJsonObject::Put(const QString &key, const QString &value)
{
    FValue->Value[Utf8(key)] = Utf8(value);
}
void TJsonObject::Put(const QString &key, const TJsonObject &value)
{
    FValue->Value[Utf8(key)] = value.FValue->Value;
}

void TJsonObject::Append(const TJsonObject &value)
{
    json &self = FValue->Value;
    // Anything but an array, including a fresh empty object, becomes an empty array first,
    // dropping any keys put before.
    if (!self.is_array())
        self = json::array();
    self.push_back(value.FValue->Value);
}

qint64 TJsonObject::GetInt(const QString &key) const
{
    const json *v = Find(FValue->Value, key);
    if (!v)
        return 0;
    switch (v->type()) {
    case json::value_t::number_integer:
        return v->get<qint64>();
    case json::value_t::number_unsigned:
        return qint64(v->get<quint64>());
    case json::value_t::number_float: {
        const double d = v->get<double>();
        // Rounds half away from zero, e.g. 2.5 gives 3 and -2.5 gives -3; NaN and infinity give 0.
        return std::isfinite(d) ? qint64(std::llround(d)) : 0;
    }
    case json::value_t::boolean:
        return v->get<bool>() ? 1 : 0;
    case json::value_t::string: {
        bool ok = false;
        // Only a whole decimal integer counts, e.g. "42" gives 42 but "4x" gives 0.
        const qint64 n = FromUtf8(v->get_ref<const std::string &>()).toLongLong(&ok);
        return ok ? n : 0;
    }
    default:
        return 0;
    }
}

bool TJsonObject::GetBool(const QString &key) const
{
    const json *v = Find(FValue->Value, key);
    if (!v)
        return false;
    switch (v->type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        // Any non-zero number is true, e.g. 0.5 or -1.
        return v->get<double>() != 0.0;
    case json::value_t::boolean:
        return v->get<bool>();
    case json::value_t::string:
        // Any non-empty string is true, even "0" or "false".
        return !v->get_ref<const std::string &>().empty();
    case json::value_t::null:
        return false;
    default: // object or array
        return true;
    }
}

QString TJsonObject::GetStr(const QString &key) const
{
    const json *v = Find(FValue->Value, key);
    if (!v)
        return {};
    // A non-string comes back as its JSON text, e.g. the number 5 as "5" and an object as compact
    // text.
    if (v->is_string())
        return FromUtf8(v->get_ref<const std::string &>());
    std::string text;
    Write(*v, text);
    return FromUtf8(text);
}

TJsonObject TJsonObject::GetObject(const QString &key) const
{
    auto value = std::make_unique<TValue>();
    const json *v = Find(FValue->Value, key);
    // A missing key gives a null value, whose Count is 0 and whose getters give the defaults.
    value->Value = v ? *v : json();
    return TJsonObject(std::move(value));
}

int TJsonObject::Count() const
{
    const json &self = FValue->Value;
    // An object counts its members, but At reads only arrays, so At on an object gives null
    // values.
    return self.is_array() || self.is_object() ? int(self.size()) : 0;
}

TJsonObject TJsonObject::At(int index) const
{
    auto value = std::make_unique<TValue>();
    const json &self = FValue->Value;
    // A negative index or one past the end gives a null value.
    if (self.is_array() && index >= 0 && size_t(index) < self.size())
        value->Value = self[size_t(index)];
    else
        value->Value = json();
    return TJsonObject(std::move(value));
}

QString TJsonObject::ToText() const
{
    std::string text;
    Write(FValue->Value, text);
    return FromUtf8(text);
}
