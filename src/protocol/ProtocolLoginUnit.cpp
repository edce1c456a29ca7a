/*
 * Login sends the password as its 16-digit digest, under "userpass", next to the user name.
 */
#include "protocol/ProtocolLoginUnit.h"

#include "platform/core/Json.h"

using namespace Qt::StringLiterals;

#include "protocol/md5.h"

void TProtocolLogin::SetPassWord(const QString &Value)
{
    // The text is hashed here, so passing a digest would hash it twice; a remembered digest goes
    // through SetPassWordDigest instead.
    FPassWord = Md5Text(Value, 16);
}

QString TProtocolLogin::GetData() const
{
    TJsonObject body;
    body.Put(u"userpass"_s, FPassWord);
    body.Put(u"username"_s, FUserName);
    return Pack(body);
}
