#pragma once

#include "protocol/ProtocolDataUnit.h"

// Change the password (10010); NewPwd is already the 16-digit digest text.
class TProtocolChagePwd : public TBaseProtocolData {
public:
    TProtocolChagePwd() : TBaseProtocolData(PROTOCOL_CHAGEPWD) {}

    TALVIK_PROPERTY(QString, NewPwd)
    TALVIK_PROPERTY(QString, User)

protected:
    QString GetData() const override;
};
