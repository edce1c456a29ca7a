/*
 * Owns a TQivClient and turns its events into protocol events. The client hands every received
 * text to DispatchData, which unwraps the envelope and raises the event that EventFor picks for
 * the code. Unknown codes and malformed envelopes are dropped without any event. Connect and send
 * calls go to the client only while it reports a connection.
 */
#include "protocol/ProtocolMagegeUnit.h"

#include "base/LogUnit.h"
#include "protocol/JsonDataUnit.h"
#include "protocol/ProtocolDataUnit.h"

#include <exception>

using namespace Qt::StringLiterals;

TProtocolMagege::TProtocolMagege() : FQivClient(std::make_unique<TQivClient>())
{
    FQivClient->SetOnReceiveDataSuccessEvent(
        [this](TObject *sender, const QString &data) { DispatchData(sender, data); });
    FQivClient->SetOnConnectEvent(
        [this](TObject *sender, bool connected) { Raise(FOnConnect, sender, connected); });
    // The client raises this same error event when a receive handler throws while the socket is
    // still open. The Connected check keeps that case from being reported as ConnectionLost.
    FQivClient->SetOnReceiveDataErrorEvent([this](TObject *sender) {
        if (!FQivClient->Connected())
            Raise(FOnConnectionLost, sender);
    });
}

TProtocolMagege::~TProtocolMagege() = default;

bool TProtocolMagege::Connect(const QString &vHost, int vPort)
{
    // Host and port are set before any existing connection is closed, and the result is whatever
    // Connected reports after the attempt. An exception is logged and returns False.
    try {
        FQivClient->SetHost(vHost);
        FQivClient->SetPort(vPort);
        if (FQivClient->Connected())
            FQivClient->DisConnect();
        FQivClient->Connect();
        return FQivClient->Connected();
    } catch (const std::exception &error) {
        WriteLog(u"TProtocolMagege.Connect"_s, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        WriteLog(u"TProtocolMagege.Connect"_s, u"unknown error"_s);
    }
    return false;
}

void TProtocolMagege::DisConnect()
{
    if (FQivClient->Connected())
        FQivClient->DisConnect();
}

void TProtocolMagege::SendData(const QString &Str)
{
    // Text sent while disconnected is dropped without notice.
    if (FQivClient->Connected())
        FQivClient->SendData(Str);
}

bool TProtocolMagege::Connected() const
{
    return FQivClient->Connected();
}

const TOnTriggerProtocol *TProtocolMagege::EventFor(int protocol) const
{
    switch (protocol) {
    case PROTOCOL_HEARTBEAT:
        return &FOnHeartbeat;
    case PROTOCOL_LOGIN:
        return &FOnLogin;
    case PROTOCOL_DOWNUSERINFO:
        return &FOnDownUserInfo;
    case PROTOCOL_POSTQUESTION:
        return &FOnPostQuestion;
    case PROTOCOL_POSTQQUSER:
        return &FOnPostQQUser;
    case PROTOCOL_POSTURL:
        return &FOnPostURL;
    case PROTOCOL_NOTICE:
        return &FOnNotice;
    case PROTOCOL_ANSWERQUESTION:
        return &FOnAnswerQuestion;
    case PROTOCOL_UPLOADFILE:
        return &FOnRequestUploadShareFile;
    case PROTOCOL_MESSAGES:
        return &FOnRecMessages;
    case PROTOCOL_CHAGEPWD:
        return &FOnChagePwd;
    default:
        // A code outside the catalogue, such as 10011, has no event and its message is ignored.
        return nullptr;
    }
}

// A handler's error is not caught here: it ends the current drain of the receive queue.
void TProtocolMagege::DispatchData(TObject *, const QString &Data)
{
    int protocol = 0;
    QString body;
    // An envelope that fails to parse is dropped without any event.
    if (!UnpackProtocol(Data, protocol, body))
        return;
    if (const TOnTriggerProtocol *event = EventFor(protocol))
        Raise(*event, this, body);
}
