/*
 * Declares the upload request with six properties. FileSize is 64-bit so large files fit, and the
 * constructor fixes the code to PROTOCOL_UPLOADFILE.
 */
#pragma once

#include "protocol/ProtocolDataUnit.h"

// Ask to upload a shared file (10008).
class TProtocolUploadFile : public TBaseProtocolData {
public:
    TProtocolUploadFile() : TBaseProtocolData(PROTOCOL_UPLOADFILE) {}

    TALVIK_PROPERTY(QString, FileName)
    TALVIK_PROPERTY(QString, User)
    TALVIK_PROPERTY(QString, Depict)
    TALVIK_PROPERTY(int, Classification)
    TALVIK_PROPERTY(QString, Guid)
    TALVIK_PROPERTY(qint64, FileSize)

protected:
    QString GetData() const override;
};
