#pragma once

#include "platform/core/CredentialStore.h"
#include "platform/core/MessageBox.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Stands in for the message box while it lives: each box is recorded and answered at once, with
// no modal loop. Answers come from a queue, then from a default; with neither, a box is answered
// with its first button, as the program does when no handler is installed.
//
//   TMessageBoxRecorder boxes;
//   form.Search();
//   ASSERT_EQ(boxes.Calls().size(), 1u);
//   EXPECT_EQ(boxes.Last().Text, u"请输入搜索的关键词！"_s);
class TMessageBoxRecorder {
public:
    TMessageBoxRecorder();
    explicit TMessageBoxRecorder(TMsgResult answer);

    // The answer to the next box not yet shown; queued answers are used in order.
    void Answer(TMsgResult result) { FAnswers.push_back(result); }
    // Runs while a box is "open", to see what the program looks like at that moment.
    void OnShow(std::function<void(const TMessageBoxCall &Call)> observer)
    {
        FObserver = std::move(observer);
    }

    const std::vector<TMessageBoxCall> &Calls() const { return FCalls; }
    const TMessageBoxCall &Last() const { return FCalls.back(); } // at least one box was shown
    QStringList Texts() const;
    bool Empty() const { return FCalls.empty(); }
    void Clear() { FCalls.clear(); }

private:
    TMsgResult Show(const TMessageBoxCall &Call);

    std::vector<TMessageBoxCall> FCalls;
    std::deque<TMsgResult> FAnswers;
    std::optional<TMsgResult> FDefault;
    std::function<void(const TMessageBoxCall &Call)> FObserver;
    MessageBox::ScopedHandler FHandler; // last: installed once the fields above exist
};

// Stands in for the shell's "open" verb while it lives: the addresses are recorded, none opened.
class TShellRecorder {
public:
    TShellRecorder();

    const QStringList &Addresses() const { return FAddresses; }
    const QString &Last() const { return FAddresses.back(); } // at least one address was opened
    bool Empty() const { return FAddresses.isEmpty(); }
    void Clear() { FAddresses.clear(); }

private:
    QStringList FAddresses;
    Shell::ScopedHandler FHandler; // last: installed once the list exists
};

// Stands in for the system's credential store while it lives: secrets kept in memory and every
// call answered at once; or a store that answers nothing (as on a headless session); or one that
// keeps its callers waiting (a keyring whose unlock prompt stays open) until AnswerPending.
class TCredentialStoreRecorder : public CredentialStore::TBackend {
public:
    enum class TMode { Answers, Absent, Silent };

    explicit TCredentialStoreRecorder(bool available = true);
    explicit TCredentialStoreRecorder(TMode mode);
    ~TCredentialStoreRecorder() override;
    TCredentialStoreRecorder(const TCredentialStoreRecorder &) = delete;
    TCredentialStoreRecorder &operator=(const TCredentialStoreRecorder &) = delete;

    const QMap<QString, QString> &Secrets() const { return FSecrets; }
    void SetSecret(const QString &key, const QString &secret) { FSecrets[key] = secret; }
    int Calls() const { return FCalls; } // every call that reached the store
    // A silent store's waiting calls, answered now as a store that keeps its secrets would.
    void AnswerPending();

    void Write(const QString &key, const QString &secret, CredentialStore::TDone done) override;
    void Read(const QString &key, CredentialStore::TReadDone done) override;
    void Remove(const QString &key, CredentialStore::TDone done) override;

private:
    void Answer(std::function<void()> answer);

    TMode FMode;
    int FCalls = 0;
    QMap<QString, QString> FSecrets;
    std::vector<std::function<void()>> FPending;
    CredentialStore::TBackend *FReplaced;
};
