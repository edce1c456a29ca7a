/*
 * Declares the share-address request. GetData turns its five properties into body keys, and the
 * constructor fixes the code to PROTOCOL_POSTURL.
 */
#pragma once

#include "protocol/ProtocolDataUnit.h"

// Share a web address (10005).
class TProtocolPostURL : public TBaseProtocolData {
public:
    TProtocolPostURL() : TBaseProtocolData(PROTOCOL_POSTURL) {}

    TALVIK_PROPERTY(QString, Title)
    TALVIK_PROPERTY(QString, URL)
    TALVIK_PROPERTY(QString, User)
    TALVIK_PROPERTY(QString, date)
    TALVIK_PROPERTY(int, Classification)

protected:
    QString GetData() const override;
};
