/*
 * Serialises the password-change body, with User under "username" and NewPwd under "newpwd", and
 * Pack wraps it.
 */
#include "protocol/ProtocolChagePwdUnit.h"

#include "platform/core/Json.h"

using namespace Qt::StringLiterals;

QString TProtocolChagePwd::GetData() const
{
    TJsonObject body;
    body.Put(u"username"_s, FUser);
    body.Put(u"newpwd"_s, FNewPwd);
    return Pack(body);
}
