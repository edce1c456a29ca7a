/*
 * Records message boxes, shell opens and credential-store calls in place of the real ones, each
 * recorder installing its handler as it is built. The credential recorder swaps itself in as the
 * store's backend and puts the previous one back when destroyed. Its calls all pass through
 * Answer, which counts them and either runs them at once or, in Silent mode, queues them for
 * AnswerPending.
 */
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

// Each box is recorded and shown to the observer before it is answered. A queued answer comes
// first, then the default; a YesNo box is answered Yes and any other box OK.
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
    : TCredentialStoreRecorder(available ? TMode::Answers : TMode::Absent)
{}

TCredentialStoreRecorder::TCredentialStoreRecorder(TMode mode)
    : FMode(mode), FReplaced(CredentialStore::ExchangeBackend(this))
{}

TCredentialStoreRecorder::~TCredentialStoreRecorder()
{
    CredentialStore::ExchangeBackend(FReplaced);
}

void TCredentialStoreRecorder::Answer(std::function<void()> answer)
{
    ++FCalls;
    if (FMode == TMode::Silent)
        FPending.push_back(std::move(answer));
    else
        answer();
}

void TCredentialStoreRecorder::AnswerPending()
{
    FMode = TMode::Answers;
    // The mode turns to Answers first, so the queued calls store and return secrets, and calls
    // made meanwhile run at once; exchange empties the queue before it runs.
    for (const std::function<void()> &answer : std::exchange(FPending, {}))
        answer();
}

void TCredentialStoreRecorder::Write(const QString &key, const QString &secret,
                                     CredentialStore::TDone done)
{
    // Key, secret and done are captured by value, since in Silent mode the call may run long after
    // the caller returned. The mode is checked when the answer runs: an Absent store reports
    // failure and keeps nothing.
    Answer([this, key, secret, done] {
        if (FMode == TMode::Answers)
            FSecrets[key] = secret;
        done(FMode == TMode::Answers);
    });
}

void TCredentialStoreRecorder::Read(const QString &key, CredentialStore::TReadDone done)
{
    Answer([this, key, done] {
        // Reports a secret only in Answers mode and only for a key that was written or set.
        done(FMode == TMode::Answers && FSecrets.contains(key) ? std::optional(FSecrets.value(key))
                                                                : std::nullopt);
    });
}

void TCredentialStoreRecorder::Remove(const QString &key, CredentialStore::TDone done)
{
    // Removing a key that is not there reports false.
    Answer([this, key, done] { done(FMode == TMode::Answers && FSecrets.remove(key) > 0); });
}
