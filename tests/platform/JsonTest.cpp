/*
 * Tests TJsonObject in both directions. A parameter table reads one JSON value under the key "v"
 * through GetInt, GetBool and GetStr. Separate tests pin down what the writer escapes, that it
 * stops strings at a NUL, and that it writes compact text with keys in insertion order. Further
 * tests check that Parse accepts everything the writer produces, and cover lone surrogates,
 * malformed text (TryParse returns false and Parse throws EJsonError), a nesting limit of 512 and
 * key lookups on an array.
 */
#include "platform/core/Json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The reader's conversion table: one JSON value read as integer, boolean and string.
struct TReadCase {
    const char *Name;
    QString Value; // JSON text under the key "v"; empty: the key is missing
    qint64 Int;
    bool Bool;
    QString Str;
};

class TJsonReadTest : public ::testing::TestWithParam<TReadCase> {};

TEST_P(TJsonReadTest, ConvertsLeniently)
{
    // An empty Value yields "{}", which is the Missing case; otherwise a Value of "2.6" yields
    // {"v":2.6}.
    const QString text =
        GetParam().Value.isEmpty() ? u"{}"_s : u"{\"v\":"_s + GetParam().Value + u'}';
    const TJsonObject object = TJsonObject::Parse(text);
    EXPECT_EQ(object.GetInt(u"v"_s), GetParam().Int);
    EXPECT_EQ(object.GetBool(u"v"_s), GetParam().Bool);
    EXPECT_EQ(object.GetStr(u"v"_s), GetParam().Str);
}

// Reading follows the table. Fractions go to the nearest integer, so 2.6 gives 3 and -2.6 gives
// -3. A string of digits reads as its number, while the string "false" reads as 0 yet true. null
// reads as the text "null", and objects and arrays come back as compact text with the solidus
// escaped. The lambda names each instance after its Name.
INSTANTIATE_TEST_SUITE_P(
    Table, TJsonReadTest,
    ::testing::Values(TReadCase{"Number", u"42"_s, 42, true, u"42"_s},
                      TReadCase{"Zero", u"0"_s, 0, false, u"0"_s},
                      TReadCase{"Negative", u"-7"_s, -7, true, u"-7"_s},
                      TReadCase{"FractionRounds", u"2.6"_s, 3, true, u"2.6"_s},
                      TReadCase{"NegativeFractionRounds", u"-2.6"_s, -3, true, u"-2.6"_s},
                      TReadCase{"Int64", u"5000000000"_s, 5000000000, true, u"5000000000"_s},
                      TReadCase{"True", u"true"_s, 1, true, u"true"_s},
                      TReadCase{"False", u"false"_s, 0, false, u"false"_s},
                      TReadCase{"DecimalString", u"\"10001\""_s, 10001, true, u"10001"_s},
                      TReadCase{"WordString", u"\"false\""_s, 0, true, u"false"_s},
                      TReadCase{"EmptyString", u"\"\""_s, 0, false, QString()},
                      TReadCase{"Null", u"null"_s, 0, false, u"null"_s},
                      TReadCase{"Object", u"{ \"a\" : [1, \"x/y\"] }"_s, 0, true,
                                uR"({"a":[1,"x\/y"]})"_s},
                      TReadCase{"Array", u"[]"_s, 0, true, u"[]"_s},
                      TReadCase{"Missing", QString(), 0, false, QString()}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

TEST(JsonWriteTest, EscapesOnlyQuoteReverseSolidusAndSolidus)
{
    TJsonObject object;
    object.Put(u"s"_s, u"\"\\/ \r\n\t\x01 中😀"_s);
    // Only the quote, reverse solidus and solidus gain a backslash; carriage return, line feed,
    // tab, U+0001 and non-ASCII characters are written as they are.
    EXPECT_EQ(object.ToText(), u"{\"s\":\"\\\"\\\\\\/ \r\n\t\x01 中😀\"}"_s);
}

TEST(JsonWriteTest, StringEndsAtItsFirstNul)
{
    TJsonObject object;
    // Both key and value are cut at their first NUL, which gives "k" and "ab".
    object.Put(u"k\0ey"_s, u"ab\0cd"_s);
    EXPECT_EQ(object.ToText(), uR"({"k":"ab"})"_s);
}

TEST(JsonWriteTest, CompactWithKeysInInsertionOrder)
{
    TJsonObject inner;
    inner.Put(u"z"_s, true);
    TJsonObject object;
    object.Put(u"version"_s, 1);
    object.Put(u"protocol"_s, qint64(10002));
    object.Put(u"data"_s, inner);
    object.Put(u"a"_s, u"x"_s);
    EXPECT_EQ(object.ToText(), uR"({"version":1,"protocol":10002,"data":{"z":true},"a":"x"})"_s);
}

TEST(JsonReadTest, AcceptsEverythingTheWriterWrites)
{
    QString awkward = u"\"\\/ 中😀"_s;
    // These are code points 1 to 0x1F, which the writer leaves unescaped, so the reader must take
    // raw control characters inside strings.
    for (char16_t control = 1; control < 0x20; ++control)
        awkward += QChar(control);
    TJsonObject object;
    object.Put(u"s"_s, awkward);
    const TJsonObject back = TJsonObject::Parse(object.ToText());
    EXPECT_EQ(back.GetStr(u"s"_s), awkward);
}

TEST(JsonReadTest, ALoneSurrogateReadsAsAQuestionMark)
{
    const QString text = u"{\"s\":\""_s + QChar(0xD800) + u"a\"}"_s;
    EXPECT_EQ(TJsonObject::Parse(text).GetStr(u"s"_s), u"?a"_s);
}

TEST(JsonReadTest, TextThatIsNotJsonFails)
{
    for (const QString &text : {QString(), u"{"_s, u"{\"a\":}"_s, u"abc"_s, u"{} x"_s}) {
        TJsonObject out;
        EXPECT_FALSE(TJsonObject::TryParse(text, out)) << text.toStdString();
        EXPECT_THROW(TJsonObject::Parse(text), EJsonError) << text.toStdString();
    }
}

TEST(JsonReadTest, TextNestedDeeperThanTheLimitIsRefused)
{
    const auto nested = [](int depth) -> QString {
        // Wraps a string that holds bracket characters in depth arrays: 512 levels parse and write
        // back unchanged, 513 levels fail.
        return QString(depth, u'[') + u"\"[{\""_s + QString(depth, u']');
    };
    TJsonObject out;
    EXPECT_TRUE(TJsonObject::TryParse(nested(512), out)); // brackets inside a string do not count
    EXPECT_EQ(out.ToText(), nested(512));
    EXPECT_FALSE(TJsonObject::TryParse(nested(513), out));
    EXPECT_FALSE(TJsonObject::TryParse(nested(100000), out));
}

TEST(JsonReadTest, LookupsOnANonObjectFindNothing)
{
    const TJsonObject array = TJsonObject::Parse(u"[1,2]"_s);
    EXPECT_FALSE(array.IsObject());
    EXPECT_FALSE(array.Has(u"0"_s));
    EXPECT_EQ(array.GetInt(u"0"_s), 0);
    EXPECT_EQ(array.Count(), 2);
    EXPECT_EQ(array.At(1).ToText(), u"2"_s);
}
