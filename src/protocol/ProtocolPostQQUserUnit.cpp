/*
 * Serialises the blacklist report from the nickname, reason, date and chat number, and Pack wraps
 * it with the request's code.
 */
#include "protocol/ProtocolPostQQUserUnit.h"

#include "platform/core/Json.h"

using namespace Qt::StringLiterals;

QString TProtocolPostQQUser::GetData() const
{
    TJsonObject body;
    body.Put(u"nickname"_s, FNickname);
    body.Put(u"reason"_s, FReason);
    body.Put(u"date"_s, FDate);
    body.Put(u"qqnum"_s, FQQNum);
    return Pack(body);
}
