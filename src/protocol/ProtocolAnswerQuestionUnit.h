/*
 * Declares the answer request. The caller's properties become body keys in GetData, and the
 * constructor fixes the code to PROTOCOL_ANSWERQUESTION.
 */
#pragma once

#include "protocol/ProtocolDataUnit.h"

// Answer a question (10007).
class TProtocolAnswerQuestion : public TBaseProtocolData {
public:
    TProtocolAnswerQuestion() : TBaseProtocolData(PROTOCOL_ANSWERQUESTION) {}

    TALVIK_PROPERTY(QString, NickName)
    TALVIK_PROPERTY(QString, Content)
    TALVIK_PROPERTY(QString, URL)
    TALVIK_PROPERTY(QString, reference)
    TALVIK_PROPERTY(int, questionid)

protected:
    QString GetData() const override;
};
