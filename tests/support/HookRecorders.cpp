#include "support/HookRecorders.h"

TMessageBoxRecorder::TMessageBoxRecorder()
    : FHandler([this](const TMessageBoxCall &call) { return Show(call); })
{}

TMessageBoxRecorder::TMessageBoxRecorder(TMsgResult answer)
    : FDefault(answer), FHandler([this](const TMessageBoxCall &call) { return Show(call); })
{}

QStringList TMessageBoxRecorder::Texts() const
{
    QStringList texts;
    for (const TMessageBoxCall &call : FCalls)
        texts.append(call.Text);
    return texts;
}

TMsgResult TMessageBoxRecorder::Show(const TMessageBoxCall &Call)
{
    FCalls.push_back(Call);
    if (FObserver)
        FObserver(Call);
    if (!FAnswers.empty()) {
        const TMsgResult answer = FAnswers.front();
        FAnswers.pop_front();
        return answer;
    }
    if (FDefault)
        return *FDefault;
    return Call.Buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::OK;
}

TShellRecorder::TShellRecorder()
    : FHandler([this](const QString &address) { FAddresses.append(address); })
{}
