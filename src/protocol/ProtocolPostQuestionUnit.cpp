/*
 * Only the posting fields are sent: nickname, marks, content, title and classification. LocalID,
 * URL, IsPost, QuestionID and Date stay out of the body.
 */
#include "protocol/ProtocolPostQuestionUnit.h"

#include "platform/core/Json.h"

using namespace Qt::StringLiterals;

QString TProtocolPostQuestion::GetData() const
{
    TJsonObject body;
    body.Put(u"nickname"_s, FNickName);
    body.Put(u"marks"_s, FMarks);
    body.Put(u"content"_s, FContent);
    body.Put(u"title"_s, FTitle);
    body.Put(u"classification"_s, FClassification);
    return Pack(body);
}
