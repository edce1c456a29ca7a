#pragma once

#include "protocol/ProtocolDataUnit.h"

// Post a question (10003). The same class also carries a question record announced by the
// server (URL, IsPost, QuestionID, Date), which the local question database stores.
class TProtocolPostQuestion : public TBaseProtocolData {
public:
    TProtocolPostQuestion() : TBaseProtocolData(PROTOCOL_POSTQUESTION) {}

    TALVIK_PROPERTY(int, Classification)
    TALVIK_PROPERTY(QString, Title)
    TALVIK_PROPERTY(QString, Content)
    TALVIK_PROPERTY(int, Marks)
    TALVIK_PROPERTY(QString, NickName)
    TALVIK_PROPERTY(int, LocalID)
    TALVIK_PROPERTY(QString, URL)
    TALVIK_PROPERTY(bool, IsPost)
    TALVIK_PROPERTY(int, QuestionID)
    TALVIK_PROPERTY(QString, Date)

protected:
    QString GetData() const override;
};
