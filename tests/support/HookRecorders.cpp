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

TCredentialStoreRecorder::TCredentialStoreRecorder(bool available)
    : FAvailable(available), FReplaced(CredentialStore::ExchangeBackend(this))
{}

TCredentialStoreRecorder::~TCredentialStoreRecorder()
{
    CredentialStore::ExchangeBackend(FReplaced);
}

bool TCredentialStoreRecorder::Write(const QString &key, const QString &secret)
{
    if (FAvailable)
        FSecrets[key] = secret;
    return FAvailable;
}

std::optional<QString> TCredentialStoreRecorder::Read(const QString &key)
{
    if (!FAvailable || !FSecrets.contains(key))
        return std::nullopt;
    return FSecrets.value(key);
}

bool TCredentialStoreRecorder::Remove(const QString &key)
{
    return FAvailable && FSecrets.remove(key) > 0;
}
