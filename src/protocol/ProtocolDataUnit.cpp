/*
 * Each request's body goes through Pack, which adds this object's protocol code. User-name
 * requests send only "username".
 */
#include "protocol/ProtocolDataUnit.h"

#include "platform/core/Json.h"
#include "protocol/JsonDataUnit.h"

using namespace Qt::StringLiterals;

QString TBaseProtocolData::Pack(const TJsonObject &body) const
{
    return PackProtocol(FProtocol, body.ToText());
}

QString TProtocolUserNameData::GetData() const
{
    TJsonObject body;
    body.Put(u"username"_s, FUserName);
    return Pack(body);
}
