#pragma once

#include "protocol/ProtocolDataUnit.h"

// Report a chat-group member for the blacklist (10004), moderators only.
class TProtocolPostQQUser : public TBaseProtocolData {
public:
    TProtocolPostQQUser() : TBaseProtocolData(PROTOCOL_POSTQQUSER) {}

    TALVIK_PROPERTY(QString, Date)
    TALVIK_PROPERTY(QString, Reason)
    TALVIK_PROPERTY(QString, QQNum)
    TALVIK_PROPERTY(QString, Nickname)

protected:
    QString GetData() const override;
};
