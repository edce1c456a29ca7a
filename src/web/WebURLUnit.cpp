/*
 * Builds site addresses by reading a base address from the "Web" section through Config on every
 * call and appending a fixed page path. A missing or empty value, or having no Config at all,
 * falls back to the default given with the key.
 */
#include "web/WebURLUnit.h"

#include "data/uDataManage.h"

using namespace Qt::StringLiterals;

QString TWebURL::Setting(const QString &key, const QString &defaultValue) const
{
    // An empty value counts as missing, so a key set to nothing still yields the default.
    const QString value = Config ? Config->ReadStrValue(u"Web"_s, key) : QString();
    return value.isEmpty() ? defaultValue : value;
}

QString TWebURL::AskWebURL() const
{
    return Setting(u"AskWebURL"_s, u"http://127.0.0.1:24681/ask/"_s);
}
QString TWebURL::MainWebURL() const
{
    return Setting(u"MainWebURL"_s, u"http://127.0.0.1:24681/"_s);
}
QString TWebURL::BBSWebURL() const
{
    return Setting(u"BBSWebURL"_s, u"http://127.0.0.1:24681/bbs/"_s);
}
QString TWebURL::SendIdeaURL() const
{
    return Setting(u"SendIdeaURL"_s, u"mailto:feedback@talvik.invalid"_s);
}

QString TWebURL::DingQuestionURL() const
{
    return AskWebURL() + u"QivQuestionlist.asp?leixing=ding"_s;
}
QString TWebURL::URLShare() const
{
    return AskWebURL() + u"QivShareURL.asp"_s;
}
QString TWebURL::FileShare() const
{
    return AskWebURL() + u"QivShareFile.asp"_s;
}
QString TWebURL::QQGroupLogURL() const
{
    return AskWebURL() + u"QQGroupLog.asp"_s;
}
QString TWebURL::QuestionHtml(const QString &AQuestionHtml) const
{
    // The given name is appended under "html/" as it stands, with no escaping.
    return AskWebURL() + u"html/"_s + AQuestionHtml;
}
QString TWebURL::RegURL() const
{
    return MainWebURL() + u"users/reg.asp"_s;
}
QString TWebURL::FindPasswordURL() const
{
    return MainWebURL() + u"users/sendpass.asp"_s;
}
QString TWebURL::LoginBannerURL() const
{
    return MainWebURL() + u"adfile/loginbanner.swf"_s;
}
QString TWebURL::MainBannerURL() const
{
    return MainWebURL() + u"adfile/Mainbanner.swf"_s;
}
