#pragma once

#include "support/HookRecorders.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <ostream>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

// Drives windows that run modal loops: each step waits until its condition holds, then acts. The
// steps run from a timer of the event loop, so they also run inside a dialog's modal loop (the
// login dialog runs inside the main window's construction).
class TUiDriver {
public:
    TUiDriver();
    ~TUiDriver();
    void When(std::function<bool()> Ready, std::function<void()> Act);
    bool Done() const { return FNext >= FSteps.size(); }

private:
    void Poll();
    struct TStep {
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    std::vector<TStep> FSteps;
    size_t FNext = 0;
    std::unique_ptr<QTimer> FTimer;
};

// The object names of the widgets shown while the recorder lives, in showing order; a widget
// shown and hidden again between two looks is still seen.
class TShownRecorder : public QObject {
public:
    TShownRecorder();
    ~TShownRecorder() override;
    const QStringList &Names() const { return FNames; }

protected:
    bool eventFilter(QObject *Watched, QEvent *event) override;

private:
    QStringList FNames;
};

// Readable QString values in assertion messages.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
