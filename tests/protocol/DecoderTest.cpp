/*
 * Checks the envelope reader and writer and each reply decoder of the protocol against fixed
 * texts, so any change to parsing shows up as a failed expectation. UnpackProtocol and
 * PackProtocol are tested on their own, as a round trip, on malformed, empty, truncated and deeply
 * nested input, and against a memory bound for a very long body. The success flag runs through
 * five decoders from one table, so they must keep agreeing on what counts as true. The other tests
 * pin down, decoder by decoder, which outputs are filled and how loose number and string types are
 * converted. They also pin whether bad input returns false, throws EJsonError, or resets or keeps
 * the outputs.
 */
#include "platform/core/Json.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/MeInfoUnit.h"
#include "protocol/ProtocolPostQuestionUnit.h"
#include "support/PeakMemory.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A long message is read without copies of copies: the body and what the reader holds meanwhile
// come to about two copies of its bytes, also when line breaks stand raw in it.
TEST(UnpackMemoryTest, ALongMessageIsReadHoldingAboutTwoCopiesOfIt)
{
    // 12 << 20 is 12,582,912 characters, so the bound 3 * length / 1024 below comes to 36,864 KiB
    // of growth while unpacking.
    const qsizetype length = 12 << 20;
    // Each filler is checked in its own pass, so growth caused by either kind of content fails the
    // test on its own.
    for (const QChar filler : {QChar(u'a'), QChar(u'\n')}) {
        const QString body = u"{\"content\":\""_s + QString(length, filler) + u"\"}"_s;
        const QString text = PackProtocol(10006, body);
        // Created after the packed text already exists, so only what UnpackProtocol allocates
        // counts toward the growth.
        const TPeakMemory memory;
        int protocol = 0;
        QString data;
        ASSERT_TRUE(UnpackProtocol(text, protocol, data));
        EXPECT_EQ(data, body);
        EXPECT_LT(memory.GrowthKiB(), 3 * length / 1024) << "KiB for a message of " << length
                                                         << " bytes";
    }
}

struct TUnpackCase {
    const char *Name;
    QString Text;
    bool Ok;
    int Protocol;
    QString Data;
};

class TUnpackTest : public ::testing::TestWithParam<TUnpackCase> {};

TEST_P(TUnpackTest, ReadsCodeAndBody)
{
    // Starts at -1 so the NoProtocolReadsZero case proves the reader writes 0 rather than leaving
    // the value alone.
    int protocol = -1;
    QString data;
    EXPECT_EQ(UnpackProtocol(GetParam().Text, protocol, data), GetParam().Ok);
    // Outputs are compared only when parsing must succeed; failing cases make no promise about
    // them.
    if (GetParam().Ok) {
        EXPECT_EQ(protocol, GetParam().Protocol);
        EXPECT_EQ(data, GetParam().Data);
    }
}

// A numeric code given as a string is accepted, a nested data object comes back as compact JSON
// text with its slashes written as \/, and 100,000 nested brackets must make the reader report
// failure.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, TUnpackTest,
    ::testing::Values(
        TUnpackCase{"Plain",
                    uR"({"version":1,"protocol":10002,"data":"{\"username\":\"alice\"}"})"_s, true,
                    10002, uR"({"username":"alice"})"_s},
        TUnpackCase{"KeysInAnyOrder", uR"({"data":"x","protocol":10006,"version":1})"_s, true,
                    10006, u"x"_s},
        TUnpackCase{"ProtocolAsString", uR"({"version":1,"protocol":"10001","data":""})"_s, true,
                    10001, QString()},
        TUnpackCase{"NoProtocolReadsZero", uR"({"version":1,"data":"x"})"_s, true, 0, u"x"_s},
        TUnpackCase{"NestedDataIsItsCompactText",
                    uR"({"protocol":10002, "data": {"userinfo": {"id": 1, "url": "a/b"}}})"_s, true,
                    10002, uR"({"userinfo":{"id":1,"url":"a\/b"}})"_s},
        TUnpackCase{"UnicodeEscapesRead",
                    uR"({"protocol":10006,"data":"\u4e2d\u6587 \ud83d\ude00"})"_s, true, 10006,
                    u"中文 😀"_s},
        TUnpackCase{"RawLineBreaksAndTabsRead", u"{\"protocol\":10006,\"data\":\"a\r\nb\tc\"}"_s,
                    true, 10006, u"a\r\nb\tc"_s},
        TUnpackCase{"NotJson", u"not json"_s, false, 0, QString()},
        TUnpackCase{"Empty", QString(), false, 0, QString()},
        TUnpackCase{"Truncated", uR"({"protocol":10001,"data":"x")"_s, false, 0, QString()},
        TUnpackCase{"NestedTooDeeply",
                    uR"({"protocol":10002,"data":)"_s + QString(100000, u'[')
                        + QString(100000, u']') + u'}',
                    false, 0, QString()}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

TEST(EnvelopeTest, WhatPackWritesUnpackReadsBack)
{
    // The body holds a quote, a slash, a backslash, a CR LF pair and a non-ASCII character, and
    // each of them must survive the envelope unchanged.
    const QString body = u"{\"a\":\"x\\\"/\\\\y\r\n中\"}"_s;
    int protocol = 0;
    QString data;
    ASSERT_TRUE(UnpackProtocol(PackProtocol(10003, body), protocol, data));
    EXPECT_EQ(protocol, 10003);
    EXPECT_EQ(data, body);
}

// "success" as the decoders of 10003, 10004/10005, 10007, 10008 and 10010 all read it.
struct TSuccessCase {
    const char *Name;
    QString Body;
    bool Success;
};

// One table runs through five decoders, so they must agree: a number is true when non-zero (0.5 is
// true), any non-empty string is true, even "false", an object is true, and null, an empty string,
// a missing key, non-JSON and blank text are false.
class TSuccessTest : public ::testing::TestWithParam<TSuccessCase> {};

TEST_P(TSuccessTest, EveryDecoderReadsItTheSameWay)
{
    const QString &body = GetParam().Body;
    const bool expected = GetParam().Success;
    EXPECT_EQ(ParseSuccess(body), expected);
    EXPECT_EQ(ParseChagePwdResult(body), expected);
    QString url;
    EXPECT_EQ(ParseAnswerResult(body, url), expected);
    int localId = 0;
    int questionId = 0;
    EXPECT_EQ(ParsePostQuestionResult(body, url, localId, questionId), expected);
    // Preset to the opposite of the expected value so the check proves ParseUploadResult writes
    // the flag in every case.
    bool success = !expected;
    QString guid;
    QString info;
    ParseUploadResult(body, success, guid, info);
    EXPECT_EQ(success, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TSuccessTest,
    ::testing::Values(TSuccessCase{"True", uR"({"success":true})"_s, true},
                      TSuccessCase{"One", uR"({"success":1})"_s, true},
                      TSuccessCase{"Zero", uR"({"success":0})"_s, false},
                      TSuccessCase{"StringFalseIsTrue", uR"({"success":"false"})"_s, true},
                      TSuccessCase{"EmptyString", uR"({"success":""})"_s, false},
                      TSuccessCase{"Missing", uR"({"url":"x"})"_s, false},
                      TSuccessCase{"Null", uR"({"success":null})"_s, false},
                      TSuccessCase{"Fraction", uR"({"success":0.5})"_s, true},
                      TSuccessCase{"Object", uR"({"success":{}})"_s, true},
                      TSuccessCase{"NotJson", u"success"_s, false},
                      TSuccessCase{"Blank", u" \r\n\t"_s, false}),
    [](const auto &suiteParam) { return std::string(suiteParam.param.Name); });

TEST(DecoderTest, AnswerResultReadsTheAddress)
{
    // Starts non-empty to show that a successful read overwrites the address and a failed one
    // clears it.
    QString url = u"stale"_s;
    EXPECT_TRUE(ParseAnswerResult(uR"({"url":"http:\/\/q\/1","success":1})"_s, url));
    EXPECT_EQ(url, u"http://q/1"_s);
    EXPECT_FALSE(ParseAnswerResult(u"{"_s, url));
    EXPECT_EQ(url, QString());
}

TEST(DecoderTest, PostQuestionResultReadsItsNumbersLeniently)
{
    QString url;
    int localId = 0;
    int questionId = 0;
    EXPECT_TRUE(
        ParsePostQuestionResult(uR"({"success":true,"url":"u","localid":"7","questionid":8.6})"_s,
                                url, localId, questionId));
    EXPECT_EQ(url, u"u"_s);
    EXPECT_EQ(localId, 7);
    // 8.6 comes back as 9, so fractions are rounded, and the string "7" is read as the number 7.
    EXPECT_EQ(questionId, 9);
    // A failed parse resets all three outputs to empty and zero.
    EXPECT_FALSE(ParsePostQuestionResult(u"x"_s, url, localId, questionId));
    EXPECT_EQ(url, QString());
    EXPECT_EQ(localId, 0);
    EXPECT_EQ(questionId, 0);
}

TEST(DecoderTest, UploadResultReportsSuccessApartFromTheResult)
{
    bool success = false;
    QString guid;
    QString info;
    EXPECT_TRUE(
        ParseUploadResult(uR"({"success":0,"guid":"g","info":"full"})"_s, success, guid, info));
    EXPECT_FALSE(success);
    EXPECT_EQ(guid, u"g"_s);
    EXPECT_EQ(info, u"full"_s);
    // Set to true first, so the failed parse has to clear it actively.
    success = true;
    EXPECT_FALSE(ParseUploadResult(u"x"_s, success, guid, info));
    EXPECT_FALSE(success);
}

TEST(DecoderTest, NoticeReadsTypeTitleAndContent)
{
    int type = -1;
    QString title;
    QString content;
    EXPECT_TRUE(ParseNotice(
        uR"({"type":1,"title":"\u65b0\u95ee\u9898","content":{"title":"t","questionid":3}})"_s,
        type, title, content));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(title, u"新问题"_s);
    // A content object is handed back as its compact JSON text, not parsed any further.
    EXPECT_EQ(content, uR"({"title":"t","questionid":3})"_s);
    EXPECT_FALSE(ParseNotice(QString(), type, title, content));
}

TEST(DecoderTest, LoginResult)
{
    QString md5 = u"old"_s;
    QString url = u"old"_s;
    int error = -1;
    // Blank text returns false and leaves every output as it was, while text that is not JSON
    // throws EJsonError instead.
    EXPECT_FALSE(ParseLoginResult(u" \r\n"_s, md5, url, error));
    EXPECT_EQ(md5, u"old"_s);
    EXPECT_EQ(error, -1);
    EXPECT_THROW(ParseLoginResult(u"not json"_s, md5, url, error), EJsonError);
    EXPECT_TRUE(ParseLoginResult(
        uR"({"errorid":"1000000","questiondatamd5":"ab12","questiondataurl":"http:\/\/h\/q.mdb"})"_s,
        md5, url, error));
    // The error id arrives as a string and is converted to an int.
    EXPECT_EQ(error, 1000000);
    EXPECT_EQ(md5, u"ab12"_s);
    EXPECT_EQ(url, u"http://h/q.mdb"_s);
}

class TUserInfoTest : public ::testing::TestWithParam<QString> {};

TEST_P(TUserInfoTest, FillsEveryProfileField)
{
    TMeInfo me;
    ASSERT_TRUE(ParseUserInfo(GetParam(), &me));
    EXPECT_EQ(me.Usergroup(), u"版主"_s);
    EXPECT_EQ(me.ID(), 12);
    EXPECT_EQ(me.LastTime(), u"2024-01-02 03:04:05"_s);
    EXPECT_EQ(me.Sex(), u"男"_s);
    EXPECT_EQ(me.UserName(), u"alice"_s);
    EXPECT_EQ(me.JiFen(), 300);
    EXPECT_EQ(me.PassWord(), u"pw"_s);
    EXPECT_EQ(me.NickName(), u"张三"_s);
    EXPECT_EQ(me.QuestionDataURL(), u"http://h/q.mdb"_s);
    EXPECT_EQ(me.QuestionDataMd5(), u"ab12"_s);
    EXPECT_EQ(me.MySystemSet(), u"s"_s);
    EXPECT_TRUE(me.IsManage());
    EXPECT_EQ(me.UserMail(), u"a@b.c"_s);
}

// Both forms must decode alike: userinfo as a nested object, or as a string holding the same
// object; inside them the points, the manager flag and the sex also differ in type or escaping
// (string 300 against number 300, 1 against true, escaped against raw text).
INSTANTIATE_TEST_SUITE_P(
    NestedOrString, TUserInfoTest,
    ::testing::Values(
        uR"({"userinfo":{"usergroup":"版主","id":12,"lasttime":"2024-01-02 03:04:05","sex":"\u7537","username":"alice","jifen":"300","password":"pw","nickname":"张三","questiondataurl":"http:\/\/h\/q.mdb","questiondatamd5":"ab12","mysystemset":"s","ismanage":1,"usermail":"a@b.c"}})"_s,
        uR"({"userinfo":"{\"usergroup\":\"版主\",\"id\":12,\"lasttime\":\"2024-01-02 03:04:05\",\"sex\":\"男\",\"username\":\"alice\",\"jifen\":300,\"password\":\"pw\",\"nickname\":\"张三\",\"questiondataurl\":\"http:\\\/\\\/h\\\/q.mdb\",\"questiondatamd5\":\"ab12\",\"mysystemset\":\"s\",\"ismanage\":true,\"usermail\":\"a@b.c\"}"})"_s));

class TUserInfoRejectTest : public ::testing::TestWithParam<QString> {};

TEST_P(TUserInfoRejectTest, RaisesAndChangesNothing)
{
    // The preset fields detect any partial write: each rejected body must throw before the record
    // is touched.
    TMeInfo me;
    me.SetNickName(u"kept"_s);
    me.SetID(5);
    EXPECT_THROW(ParseUserInfo(GetParam(), &me), EJsonError);
    EXPECT_EQ(me.NickName(), u"kept"_s);
    EXPECT_EQ(me.ID(), 5);
}

// The rejected bodies are: not JSON, no userinfo key, a userinfo string that is not JSON, and
// userinfo as null or as a number.
INSTANTIATE_TEST_SUITE_P(Bodies, TUserInfoRejectTest,
                         ::testing::Values(u"not json"_s, uR"({"id":1})"_s,
                                           uR"({"userinfo":"not json"})"_s,
                                           uR"({"userinfo":null})"_s, uR"({"userinfo":42})"_s));

TEST(DecoderTest, UserInfoWithoutRecord)
{
    // A null record makes the call return false even for valid text.
    EXPECT_FALSE(ParseUserInfo(uR"({"userinfo":{}})"_s, nullptr));
}

TEST(DecoderTest, QuestionRecord)
{
    TProtocolPostQuestion record;
    EXPECT_FALSE(ParseQuestionRecord(u"{}"_s, nullptr));
    // Blank text returns false and stores nothing, while non-JSON text and a bare JSON number both
    // throw.
    EXPECT_FALSE(ParseQuestionRecord(u"  "_s, &record));
    EXPECT_FALSE(record.IsPost());
    EXPECT_THROW(ParseQuestionRecord(u"x"_s, &record), EJsonError);
    EXPECT_THROW(ParseQuestionRecord(u"5"_s, &record), EJsonError)
        << "JSON that is no record stores nothing";
    EXPECT_FALSE(record.IsPost());
    EXPECT_TRUE(ParseQuestionRecord(
        uR"({"title":"T","classification":"4","url":"http:\/\/q\/12","nickname":"n","questionid":12,"date":"2024-05-06"})"_s,
        &record));
    EXPECT_EQ(record.Title(), u"T"_s);
    // Classification is sent as a string and read as an int, and a successful read marks the
    // record as posted.
    EXPECT_EQ(record.Classification(), 4);
    EXPECT_EQ(record.URL(), u"http://q/12"_s);
    EXPECT_EQ(record.NickName(), u"n"_s);
    EXPECT_TRUE(record.IsPost());
    EXPECT_EQ(record.QuestionID(), 12);
    EXPECT_EQ(record.Date(), u"2024-05-06"_s);
}
