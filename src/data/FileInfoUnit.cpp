/*
 * Builds the client's folder and file names by appending fixed names to the locations given by
 * ProgramDir and FileLocations. Page files stack on HtmlPath and pictures on ImagePath, so
 * changing a base folder moves every name beneath it.
 */
#include "data/FileInfoUnit.h"

#include "platform/core/FileLocations.h"
#include "platform/core/ProgramDir.h"

using namespace Qt::StringLiterals;

// Set by TProgramObjects' constructor and reset to null by its destructor; starts null.
TFileInfo *FileInfo = nullptr;

QString TFileInfo::AppPath() const
{
    return ProgramDir::Path();
}
QString TFileInfo::ImagePath() const
{
    // No separator is inserted, so this trailing slash is what lets the picture names below be
    // appended directly.
    return FileLocations::DataRoot() + u"Images/"_s;
}
QString TFileInfo::DataPath() const
{
    return FileLocations::DataRoot() + u"Data/"_s;
}
QString TFileInfo::Log() const
{
    // The log lives under StatePath, apart from the data root.
    return FileLocations::StatePath() + u"Log.Txt"_s;
}
QString TFileInfo::HtmlPath() const
{
    return FileLocations::DataRoot() + u"Html/"_s;
}
QString TFileInfo::NoticeHtml() const
{
    return HtmlPath() + u"Notice.html"_s;
}
QString TFileInfo::LeftFootHtml() const
{
    return HtmlPath() + u"LeftFoot.html"_s;
}
QString TFileInfo::CenterHtml() const
{
    // Its letter case differs from the other pages ("Html"), so a case-sensitive file system needs
    // the file named exactly so.
    return HtmlPath() + u"Center.Html"_s;
}
QString TFileInfo::SetupConfig() const
{
    // The whole settings file name comes from FileLocations; nothing is appended.
    return FileLocations::ConfigFile();
}
QString TFileInfo::CollectURLData() const
{
    return DataPath() + u"CollectURL.dat"_s;
}
QString TFileInfo::ImgAskQquestion() const
{
    return ImagePath() + u"AskQquestion.bmp"_s;
}
QString TFileInfo::ImgMyQuestion() const
{
    return ImagePath() + u"MyQuestion.bmp"_s;
}
QString TFileInfo::ImgMyAnswer() const
{
    return ImagePath() + u"MyAnswer.bmp"_s;
}
QString TFileInfo::ImgSolveQuestion() const
{
    return ImagePath() + u"SolveQuestion.bmp"_s;
}
QString TFileInfo::ImgWebHomePage() const
{
    return ImagePath() + u"WebHomePage.bmp"_s;
}
QString TFileInfo::ImgFileShare() const
{
    return ImagePath() + u"ImgFileShare.bmp"_s;
}
QString TFileInfo::ImgMyUserInfo() const
{
    return ImagePath() + u"MyUserInfo.bmp"_s;
}
QString TFileInfo::ImgHighMoneyQuestion() const
{
    return ImagePath() + u"HighMoneyQuestion.bmp"_s;
}
QString TFileInfo::ImgNoSolveQuestion() const
{
    return ImagePath() + u"NoSolveQuestion.bmp"_s;
}
QString TFileInfo::ImgMyEmail() const
{
    return ImagePath() + u"MyEmail.bmp"_s;
}
QString TFileInfo::ImgClose() const
{
    return ImagePath() + u"Close.bmp"_s;
}
QString TFileInfo::ImgHelp() const
{
    return ImagePath() + u"Help.bmp"_s;
}
QString TFileInfo::ImgNewInfo() const
{
    return ImagePath() + u"NewInfo.bmp"_s;
}
QString TFileInfo::ImgQuestionYes() const
{
    // Three of the question-state pictures are GIF; QuestionNo is BMP.
    return ImagePath() + u"QuestionYes.gif"_s;
}
QString TFileInfo::ImgQuestionStop() const
{
    return ImagePath() + u"QuestionStop.gif"_s;
}
QString TFileInfo::ImgQuestionWait() const
{
    return ImagePath() + u"QuestionWait.gif"_s;
}
QString TFileInfo::ImgQuestionNo() const
{
    return ImagePath() + u"QuestionNo.bmp"_s;
}
