#include "platform/core/CredentialStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const QString Service = u"OrvanaSystem"_s;

CredentialStore::TBackend *Replacement = nullptr;

// The store answers on this thread's event loop. The job is the application's until it has
// finished (the backend's late answer would otherwise reach a freed job) and deletes itself after
// its `finished`; `context` only decides whether anybody still wants the verdict.
template <typename TJob>
TJob *NewJob(const QString &key, const QObject *context, std::function<void(TJob &)> finished)
{
    auto *job = new TJob(Service, QCoreApplication::instance());
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // a plain-text file is exactly what this store is to avoid
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [job, finished = std::move(finished)] { finished(*job); });
    return job;
}

bool Succeeded(const QKeychain::Job &job)
{
    return job.error() == QKeychain::NoError;
}

// A verdict for a caller that may be gone by the time a replaced backend answers.
template <typename TVerdict>
std::function<void(TVerdict)> WhileAlive(const QObject *context,
                                         std::function<void(TVerdict)> done)
{
    return [guard = QPointer<const QObject>(context), done = std::move(done)](TVerdict verdict) {
        if (guard && done)
            done(std::move(verdict));
    };
}
} // namespace

void CredentialStore::Write(const QString &key, const QString &secret, const QObject *context,
                            TDone done)
{
    if (Replacement)
        return Replacement->Write(key, secret, WhileAlive(context, std::move(done)));
    auto *job = NewJob<QKeychain::WritePasswordJob>(
        key, context, [done = std::move(done)](QKeychain::WritePasswordJob &finished) {
            if (done)
                done(Succeeded(finished));
        });
    job->setTextData(secret);
    job->start();
}

void CredentialStore::Read(const QString &key, const QObject *context, TReadDone done)
{
    if (Replacement)
        return Replacement->Read(key, WhileAlive(context, std::move(done)));
    NewJob<QKeychain::ReadPasswordJob>(
        key, context, [done = std::move(done)](QKeychain::ReadPasswordJob &finished) {
            if (done)
                done(Succeeded(finished) ? std::optional(finished.textData()) : std::nullopt);
        })
        ->start();
}

void CredentialStore::Remove(const QString &key, const QObject *context, TDone done)
{
    if (Replacement)
        return Replacement->Remove(key, WhileAlive(context, std::move(done)));
    NewJob<QKeychain::DeletePasswordJob>(
        key, context, [done = std::move(done)](QKeychain::DeletePasswordJob &finished) {
            if (done)
                done(Succeeded(finished));
        })
        ->start();
}

CredentialStore::TBackend *CredentialStore::ExchangeBackend(TBackend *backend)
{
    return std::exchange(Replacement, backend);
}
