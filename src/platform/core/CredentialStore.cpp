#include "platform/core/CredentialStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString Service = u"OrvanaSystem"_s;
constexpr int AnswerMs = 5000; // a store that has not answered by then counts as absent

CredentialStore::TBackend *Replacement = nullptr;

// Runs a job to its end on a local loop: the login dialog asks once, at a moment it can wait.
bool Run(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(AnswerMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}
} // namespace

bool CredentialStore::Write(const QString &key, const QString &secret)
{
    if (Replacement)
        return Replacement->Write(key, secret);
    QKeychain::WritePasswordJob job(Service);
    job.setInsecureFallback(false); // a plain-text file is exactly what this store is to avoid
    job.setKey(key);
    job.setTextData(secret);
    return Run(job);
}

std::optional<QString> CredentialStore::Read(const QString &key)
{
    if (Replacement)
        return Replacement->Read(key);
    QKeychain::ReadPasswordJob job(Service);
    job.setInsecureFallback(false);
    job.setKey(key);
    if (!Run(job))
        return std::nullopt;
    return job.textData();
}

bool CredentialStore::Remove(const QString &key)
{
    if (Replacement)
        return Replacement->Remove(key);
    QKeychain::DeletePasswordJob job(Service);
    job.setInsecureFallback(false);
    job.setKey(key);
    return Run(job);
}

CredentialStore::TBackend *CredentialStore::ExchangeBackend(TBackend *backend)
{
    return std::exchange(Replacement, backend);
}
