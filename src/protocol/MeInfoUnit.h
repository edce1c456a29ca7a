/*
 * Holds the logged-in member's profile as properties. ParseUserInfo fills every property except
 * HeartbeatDate from the reply's nested "userinfo" record, and IsManage comes from a JSON boolean.
 */
#pragma once

#include "platform/core/TObject.h"

#include <QDateTime>
#include <QString>

// The logged-in member's profile, filled by the login result and the profile reply.
class TMeInfo : public TObject {
public:
    TALVIK_PROPERTY(QString, Usergroup)
    TALVIK_PROPERTY(int, ID)
    TALVIK_PROPERTY(QString, LastTime)
    TALVIK_PROPERTY(QString, Sex)
    TALVIK_PROPERTY(QString, UserName)
    TALVIK_PROPERTY(int, JiFen)
    TALVIK_PROPERTY(QString, PassWord)
    TALVIK_PROPERTY(QString, NickName)
    TALVIK_PROPERTY(QString, QuestionDataURL)
    TALVIK_PROPERTY(QString, QuestionDataMd5)
    TALVIK_PROPERTY(QDateTime, HeartbeatDate)
    TALVIK_PROPERTY(QString, MySystemSet)
    TALVIK_PROPERTY(bool, IsManage)
    TALVIK_PROPERTY(QString, UserMail)
};
