#pragma once

#include "platform/gui/WebView.h"
#include "support/LoopbackHttp.h"
#include "support/Wait.h"

#include <QVariant>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <memory>
#include <ostream>
#include <optional>

// Readable values in failure messages.
inline void PrintTo(const QString &Value, std::ostream *Out)
{
    *Out << '"' << Value.toStdString() << '"';
}

inline void PrintTo(const QVariant &Value, std::ostream *Out)
{
    const QJsonValue json = QJsonValue::fromVariant(Value);
    *Out << (json.isArray()
                 ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact).toStdString()
                 : Value.toString().toStdString());
}

// Every wait is bounded, so a page that never comes fails its test instead of hanging the run.
inline constexpr int PageTimeoutMs = 30000;

// Runs Script on the document and waits for its result; nothing when the document never answers.
inline std::optional<QVariant> Eval(const WebDocument &Document, const QString &Script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    Document.RunScript(Script, [result](const QVariant &value) { *result = value; });
    if (!PumpUntil([&] { return result->has_value(); }, PageTimeoutMs))
        return std::nullopt;
    return *result;
}

// "Meanwhile" where the engine gives no sign of its own: a script sent to the document and its
// answer, a round trip through the engine instead of a guess at how long its reports take.
inline bool EngineRoundTrip(const WebDocument &Document)
{
    return Eval(Document, QStringLiteral("0")).has_value();
}

// Evaluates Script until it yields Expected (the document may still be adjusting) and returns the
// last value seen.
inline QVariant EvalUntil(const WebDocument &Document, const QString &Script,
                          const QVariant &Expected, int TimeoutMs = 5000)
{
    QVariant last;
    PumpUntil(
        [&] {
            last = Eval(Document, Script).value_or(QVariant());
            return last == Expected;
        },
        TimeoutMs);
    return last;
}

// The page server all web tests of an executable share.
inline TLoopbackHttp &Server()
{
    static TLoopbackHttp server;
    return server;
}
