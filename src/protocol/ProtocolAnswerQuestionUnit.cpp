/*
 * Builds the answer body from the URL, nickname, question id, content and reference, and Pack
 * wraps it with code 10007.
 */
#include "protocol/ProtocolAnswerQuestionUnit.h"

#include "platform/core/Json.h"

using namespace Qt::StringLiterals;

QString TProtocolAnswerQuestion::GetData() const
{
    TJsonObject body;
    body.Put(u"url"_s, FURL);
    body.Put(u"nickname"_s, FNickName);
    body.Put(u"questionid"_s, Fquestionid);
    body.Put(u"content"_s, FContent);
    body.Put(u"reference"_s, Freference);
    return Pack(body);
}
