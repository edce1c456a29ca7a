#pragma once

#include "protocol/ProtocolDataUnit.h"

// Login (10001). The password is kept only as its 16-digit digest text.
class TProtocolLogin : public TBaseProtocolData {
public:
    TProtocolLogin() : TBaseProtocolData(PROTOCOL_LOGIN) {}

    QString PassWord() const { return FPassWord; }
    void SetPassWord(const QString &Value);
    void SetPassWordDigest(const QString &Digest) { FPassWord = Digest; } // a remembered login
    TALVIK_PROPERTY(QString, UserName)

protected:
    QString GetData() const override;

private:
    QString FPassWord;
};
