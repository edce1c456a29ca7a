#pragma once

#include "protocol/ProtocolDataUnit.h"

// Profile request (10002), sent after a successful login.
class TProtocolDownUserInfo : public TProtocolUserNameData {
public:
    TProtocolDownUserInfo() : TProtocolUserNameData(PROTOCOL_DOWNUSERINFO) {}
};
