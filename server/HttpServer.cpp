/*
 * An HTTP/1.0 and 1.1 server built on standalone Asio. One thread runs the io_context; it accepts
 * sockets, applies the total and per-address connection limits, and gives each socket a
 * TConnection. The connection reads and parses one request at a time, moves it to the worker pool,
 * where Respond matches the routes, and then writes the answer back on the Asio thread with a
 * Content-Length, sending the body in slices. FConnections, FPerAddress and all socket state are
 * touched only on the Asio thread. Call Route before Listen; Stop closes everything and joins the
 * thread.
 */
#include "HttpServer.h"

#include "Listener.h"
#include "ServerLog.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cctype>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype Slice = 64 * 1024;           // of an answer's body, per write
constexpr qsizetype MaxChunkLine = 1024;         // "size;extensions" of one chunk
constexpr auto Linger = std::chrono::seconds(2); // reading what follows a refusal
// Write counts each answer on a kept connection; the answer that brings the count to 100 is sent
// with "Connection: close".
constexpr int RequestsPerConnection = 100;

// Any status not listed gets the generic phrase "Status"; the status line still carries the
// numeric code.
const char *Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Trims only spaces and tabs; a value made only of blanks becomes empty.
std::string Trimmed(const std::string &text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Percent escapes decoded, and "+" as a blank where forms put it; a broken escape stays as it is.
std::string Decoded(const std::string &text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && std::isxdigit(uchar(text[i + 1]))
            && std::isxdigit(uchar(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += plusIsBlank && c == '+' ? ' ' : c;
        }
    }
    return out;
}

// Splits on "&" and skips empty pairs, so "a=1&&b" gives a = "1" and b = "". The multimap keeps
// repeated names, and names are decoded the same way as values.
void AddParams(std::multimap<std::string, std::string> &params, const std::string &text)
{
    size_t start = 0;
    // Using <= lets a final pair with no trailing "&" be read; start then becomes size + 1, which
    // ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            params.emplace(Decoded(pair.substr(0, eq), true),
                           eq == std::string::npos ? std::string()
                                                   : Decoded(pair.substr(eq + 1), true));
        }
        start = end + 1;
    }
}

// At most 18 digits, so std::stoll cannot overflow on a Content-Length that passes this check.
bool AllDigits(const std::string &text)
{
    return !text.empty() && text.size() <= 18
           && std::all_of(text.begin(), text.end(),
                          [](unsigned char c) { return std::isdigit(c); });
}
} // namespace

// Returns a null QString when the name is missing; a repeated name gives whichever value the
// multimap finds first. The bytes are read as UTF-8.
QString THttpRequest::Param(const std::string &name) const
{
    const auto it = Params.find(name);
    return it == Params.end() ? QString() : QString::fromStdString(it->second);
}

// Header names are lowered as they are parsed, so the name asked for must already be in lowercase.
std::string THttpRequest::Header(const std::string &lowerName) const
{
    const auto it = Headers.find(lowerName);
    return it == Headers.end() ? std::string() : it->second;
}

// BodySize prefers SharedBody, then a file, then Body, so the setters are meant to be used one at
// a time.
void THttpResponse::SetContent(QByteArray body, const std::string &type)
{
    Body = std::move(body);
    SetHeader("Content-Type", type);
}

void THttpResponse::SetShared(std::shared_ptr<const QByteArray> body, const std::string &type)
{
    SharedBody = std::move(body);
    SetHeader("Content-Type", type);
}

// Write promises this size in Content-Length and closes the connection if the file reads shorter.
void THttpResponse::SetFile(const QString &path, qint64 size, const std::string &type)
{
    FilePath = path;
    FileSize = size;
    SetHeader("Content-Type", type);
}

// Names compare case-insensitively; an existing header keeps its first spelling and gets the new
// value.
void THttpResponse::SetHeader(const std::string &name, const std::string &value)
{
    for (auto &[key, old] : Headers) {
        if (Lower(key) == Lower(name)) {
            old = value;
            return;
        }
    }
    Headers.emplace_back(name, value);
}

std::string THttpResponse::Header(const std::string &name) const
{
    for (const auto &[key, value] : Headers) {
        if (Lower(key) == Lower(name))
            return value;
    }
    return {};
}

void THttpResponse::Redirect(const std::string &location)
{
    Status = 302;
    SetHeader("Location", location);
}

bool THttpResponse::HasBody() const
{
    return BodySize() > 0;
}

qint64 THttpResponse::BodySize() const
{
    if (SharedBody)
        return SharedBody->size();
    if (!FilePath.isEmpty())
        return FileSize;
    return Body.size();
}

// One client connection, on the server's Asio thread: read a request whole, let a worker answer
// it, write the answer, and again while the client keeps the connection.
class THttpServer::TConnection : public std::enable_shared_from_this<TConnection> {
public:
    // `counted` records whether this connection holds one of its address's slots in FPerAddress,
    // which Remove gives back.
    TConnection(asio::ip::tcp::socket socket, THttpServer &server, std::string address,
                bool counted)
        : FSocket(std::move(socket)), FDeadline(server.FIo), FStall(server.FIo), FServer(server),
          FAddress(std::move(address)), FCounted(counted)
    {}

    const std::string &Address() const { return FAddress; }
    bool Counted() const { return FCounted; }

    void Start()
    {
        BeginRequest();
        ReadMore();
    }

    // The server's own answer to a request it will not take; the connection ends after it.
    void Refuse(int status, const char *why)
    {
        FDeadline.cancel();
        FKeepAlive = false;
        THttpResponse response;
        response.Status = status;
        response.SetContent(QByteArray(why) + '\n', "text/plain; charset=utf-8");
        response.SetHeader("X-Content-Type-Options", "nosniff");
        if (FServer.FLogger) {
            FRequest.RemoteAddress = QString::fromStdString(FAddress);
            FServer.FLogger(FRequest, response);
        }
        Write(std::move(response), false);
    }

    // Can be called more than once; errors from shutdown and close are ignored. Remove drops the
    // server's reference, and the connection lives on only while pending handlers still hold their
    // shared_from_this copies.
    void Close()
    {
        if (FClosed)
            return;
        FClosed = true;
        asio::error_code ec;
        FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        FSocket.close(ec);
        FDeadline.cancel();
        FStall.cancel();
        FServer.Remove(shared_from_this());
    }

private:
    // Where the connection is: reading the head, a fixed-length body, or parts of a chunked body;
    // waiting for or writing an answer; or draining input before it closes.
    enum class TPhase { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Answering, Lingering };

    // Nothing a client sends may end the server: what escapes is logged and ends this connection.
    template <typename Body>
    void Guarded(Body &&body)
    {
        try {
            body();
        } catch (const std::exception &error) {
            ServerLog::Line(u"%1 http failed: %2"_s.arg(QString::fromStdString(FAddress),
                                                        QString::fromUtf8(error.what())));
            Close();
        }
    }

    // Resets the state for the next request and starts one deadline that covers reading the whole
    // request.
    void BeginRequest()
    {
        FPhase = TPhase::Head;
        FRequest = {};
        FChunked = false;
        FRemaining = 0;
        FDeadline.expires_after(FServer.FLimits.RequestTime);
        FDeadline.async_wait([self = shared_from_this()](const asio::error_code &ec) {
            // A request that is being answered has no time limit here; while the answer is
            // written, the FStall timer guards the connection instead.
            if (ec || self->FClosed || self->FPhase == TPhase::Answering)
                return;
            if (self->FPhase == TPhase::Lingering)
                self->Close();
            else if (self->FPhase == TPhase::Head && self->FInput.isEmpty() && self->FServed > 0)
                self->Close(); // a kept connection that asks nothing more
            else
                self->Refuse(408, "the request took too long");
        });
    }

    // FReading keeps at most one async_read_some outstanding at a time.
    void ReadMore()
    {
        if (FReading || FClosed)
            return;
        FReading = true;
        FSocket.async_read_some(asio::buffer(FBuffer), [self = shared_from_this()](
                                                           const asio::error_code &ec, size_t n) {
            self->FReading = false;
            if (self->FClosed)
                return;
            if (ec) {
                self->Close();
                return;
            }
            if (self->FPhase == TPhase::Lingering) { // what follows a refusal is dropped
                self->ReadMore();
                return;
            }
            self->FInput.append(self->FBuffer.data(), qsizetype(n));
            // Parsing runs only on newly read input, and any exception it throws ends this
            // connection only.
            self->Guarded([&] { self->Parse(); });
        });
    }

    // Takes what the input holds of the request; reads more while it is incomplete.
    void Parse()
    {
        for (;;) {
            switch (FPhase) {
            case TPhase::Head: {
                while (FInput.startsWith("\r\n")) // blank lines before a request are allowed
                    FInput.remove(0, 2);
                const qsizetype end = FInput.indexOf("\r\n\r\n");
                // If the end of the head has not arrived yet, the buffered input is measured
                // instead; otherwise the head's length counts up to and including its blank line.
                if (end < 0 ? FInput.size() > FServer.FLimits.MaxHead
                            : end + 4 > FServer.FLimits.MaxHead)
                    return Refuse(431, "request head too large");
                if (end < 0)
                    return ReadMore();
                const std::string head = FInput.left(end).toStdString();
                FInput.remove(0, end + 4);
                // ParseHead returns 0 for a valid head; 413 and every other status are turned into
                // their refusal text here.
                if (const int status = ParseHead(head))
                    return Refuse(status,
                                  status == 413 ? "request body too large" : "malformed request");
                // A request with no body is dispatched straight away.
                if (!FChunked && FRemaining == 0)
                    return Dispatch();
                FPhase = FChunked ? TPhase::ChunkSize : TPhase::Body;
                break;
            }
            case TPhase::Body:
            case TPhase::ChunkData: {
                // Takes as much as is buffered, up to what the body or the current chunk still
                // needs.
                const qsizetype taken = qMin(FRemaining, FInput.size());
                FRequest.Body.append(FInput.constData(), taken);
                FInput.remove(0, taken);
                FRemaining -= taken;
                if (FRemaining > 0)
                    return ReadMore();
                if (FPhase == TPhase::Body)
                    return Dispatch();
                FPhase = TPhase::ChunkEnd;
                break;
            }
            case TPhase::ChunkSize: {
                const qsizetype end = FInput.indexOf("\r\n");
                if (end < 0 ? FInput.size() > MaxChunkLine : end > MaxChunkLine)
                    return Refuse(400, "malformed chunk");
                if (end < 0)
                    return ReadMore();
                // Chunk extensions after ";" are dropped. A limit of 15 hex digits keeps the size
                // within 60 bits, and an empty size makes toLongLong fail.
                const QByteArray digits = FInput.left(end).split(';').first().trimmed();
                FInput.remove(0, end + 2);
                bool ok = false;
                const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
                if (!ok || size < 0)
                    return Refuse(400, "malformed chunk");
                // The limit applies to the body so far plus this chunk, so many small chunks
                // cannot add up past MaxBody.
                if (FRequest.Body.size() + size > FServer.FLimits.MaxBody)
                    return Refuse(413, "request body too large");
                FRemaining = size;
                // A chunk of size 0 is the last one; trailer lines follow it.
                FPhase = size == 0 ? TPhase::Trailer : TPhase::ChunkData;
                break;
            }
            case TPhase::ChunkEnd:
                // Each chunk's data must be followed by CRLF before the next size line.
                if (FInput.size() < 2)
                    return ReadMore();
                if (!FInput.startsWith("\r\n"))
                    return Refuse(400, "malformed chunk");
                FInput.remove(0, 2);
                FPhase = TPhase::ChunkSize;
                break;
            case TPhase::Trailer: {
                const qsizetype end = FInput.indexOf("\r\n");
                if (end < 0 ? FInput.size() > FServer.FLimits.MaxHead
                            : end > FServer.FLimits.MaxHead)
                    return Refuse(431, "request head too large");
                if (end < 0)
                    return ReadMore();
                FInput.remove(0, end + 2);
                // A blank line (end == 0) ends the trailer and the request.
                if (end == 0)
                    return Dispatch();
                break; // trailer fields are dropped
            }
            case TPhase::Answering:
            case TPhase::Lingering:
                return;
            }
        }
    }

    // The request line and header fields; 0, or the status that refuses the request.
    int ParseHead(const std::string &head)
    {
        size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const size_t first = line.find(' ');
        const size_t last = line.rfind(' ');
        if (first == std::string::npos || first == last)
            return 400;
        FRequest.Method = line.substr(0, first);
        FRequest.Target = line.substr(first + 1, last - first - 1);
        const std::string version = line.substr(last + 1);
        if (version != "HTTP/1.1" && version != "HTTP/1.0")
            return 400;
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string field = head.substr(start, lineEnd - start);
            const size_t colon = field.find(':');
            if (colon == std::string::npos || colon == 0 || field[0] == ' ' || field[0] == '\t')
                return 400; // folded lines are not taken either
            const std::string name = Lower(field.substr(0, colon));
            const std::string value = Trimmed(field.substr(colon + 1));
            const auto [it, added] = FRequest.Headers.emplace(name, value);
            // A repeated field is joined to the earlier value with ", ". A repeated Content-Length
            // is kept once if it is equal and refused with 400 if it differs.
            if (!added) {
                if (name == "content-length" && it->second != value)
                    return 400;
                if (name != "content-length")
                    it->second += ", " + value;
            }
        }
        const std::string connection = Lower(FRequest.Header("connection"));
        // HTTP/1.1 keeps the connection unless "close" appears anywhere in Connection; HTTP/1.0
        // keeps it only when "keep-alive" appears.
        FKeepAlive = version == "HTTP/1.1" ? connection.find("close") == std::string::npos
                                           : connection.find("keep-alive") != std::string::npos;
        const std::string encoding = Lower(FRequest.Header("transfer-encoding"));
        const std::string length = FRequest.Header("content-length");
        if (!encoding.empty()) {
            // Any Transfer-Encoding other than exactly "chunked" gets 501.
            if (encoding != "chunked" || !length.empty()) // a length beside chunks smuggles
                return encoding != "chunked" ? 501 : 400;
            FChunked = true;
        } else if (!length.empty()) {
            if (!AllDigits(length))
                return 400;
            FRemaining = std::stoll(length);
            if (FRemaining > FServer.FLimits.MaxBody)
                return 413;
        }
        std::string target = FRequest.Target;
        if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
            const size_t path = target.find('/', target.find("//") + 2);
            target = path == std::string::npos ? "/" : target.substr(path);
        }
        if (target.empty() || target[0] != '/')
            return 400;
        const size_t query = target.find('?');
        // The path is percent-decoded but "+" is kept; a NUL produced by decoding, such as from
        // "%00", is refused.
        FRequest.Path = Decoded(target.substr(0, query), false);
        if (FRequest.Path.find('\0') != std::string::npos)
            return 400;
        if (query != std::string::npos)
            AddParams(FRequest.Params, target.substr(query + 1));
        return 0;
    }

    // Hands the complete request to a worker. The deadline stops here, so the worker's time is not
    // counted against RequestTime.
    void Dispatch()
    {
        FDeadline.cancel();
        FPhase = TPhase::Answering;
        // Parameters from a form body are added after those from the query string.
        if (Lower(FRequest.Header("content-type")).rfind("application/x-www-form-urlencoded", 0)
            == 0)
            AddParams(FRequest.Params, FRequest.Body.toStdString());
        FRequest.RemoteAddress = QString::fromStdString(FAddress);
        // The request is moved into the worker's task, and `self` keeps the connection alive until
        // the answer has been written or dropped.
        FServer.FWorkers.Post([self = shared_from_this(), request = std::move(FRequest)]() mutable {
            THttpResponse response;
            try {
                response = self->FServer.Respond(request);
            } catch (...) { // past the handler's own net: the finisher or the log
                response = {};
                response.Status = 500;
            }
            // The answer goes back to the Asio thread, because the socket and the connection's
            // fields may only be touched there.
            asio::post(self->FServer.FIo, [self, headOnly = request.Method == "HEAD",
                                           response = std::move(response)]() mutable {
                // Stop or a timer may have closed the connection while the worker was busy.
                if (!self->FClosed)
                    self->Guarded([&] { self->Write(std::move(response), headOnly); });
            });
        });
    }

    // Writes the head and then the body in slices; SendNext decides what follows each finished
    // write.
    void Write(THttpResponse response, bool headOnly)
    {
        FPhase = TPhase::Answering;
        FResponse = std::move(response);
        // ++FServed runs only while the connection is still kept alive, so it counts answers on
        // kept connections only.
        FKeepAlive = FKeepAlive && ++FServed < RequestsPerConnection;
        FBodyLeft = headOnly ? 0 : FResponse.BodySize();
        FOffset = 0;
        if (FBodyLeft > 0 && !FResponse.FilePath.isEmpty()) {
            FFile = std::make_unique<QFile>(FResponse.FilePath);
            // If the file cannot be opened, the connection closes without sending any answer.
            if (!FFile->open(QIODevice::ReadOnly))
                return Close();
        }
        std::string head = "HTTP/1.1 " + std::to_string(FResponse.Status) + " "
                           + Reason(FResponse.Status) + "\r\n";
        for (const auto &[name, value] : FResponse.Headers)
            head += name + ": " + value + "\r\n";
        // The length is the full body size even for HEAD, where the body itself is left out.
        head += "Content-Length: " + std::to_string(FResponse.BodySize()) + "\r\n";
        head += FKeepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        // FOut keeps the bytes alive until async_write finishes with them.
        FOut = QByteArray::fromStdString(head);
        Send(FOut.constData(), FOut.size(), false);
    }

    // The next piece of the body, or the end of the answer.
    void SendNext()
    {
        if (FBodyLeft == 0) {
            FFile.reset();
            FResponse = {};
            if (!FKeepAlive)
                return LingerClose();
            BeginRequest();
            // Pipelined requests already sitting in FInput are parsed without waiting for another
            // read.
            return Parse(); // a request may have come in behind the last one
        }
        // For example, a 150 KiB body is sent as 64, 64 and 22 KiB.
        const qsizetype size = qsizetype(qMin<qint64>(Slice, FBodyLeft));
        if (FFile) {
            FOut = FFile->read(size);
            if (FOut.size() != size)
                return Close(); // the file changed under the answer: its length is promised
            return Send(FOut.constData(), size, true);
        }
        const QByteArray &body = FResponse.SharedBody ? *FResponse.SharedBody : FResponse.Body;
        // FOffset advances only after a body write completes, so it always points just past the
        // bytes already sent.
        Send(body.constData() + FOffset, size, true);
    }

    // `body` tells whether this write counts against FBodyLeft; the head write does not.
    void Send(const char *data, qsizetype size, bool body)
    {
        // The stall timer starts again for each write, so a slow but steady client is not cut off.
        FStall.expires_after(FServer.FLimits.WriteStall);
        FStall.async_wait([self = shared_from_this()](const asio::error_code &ec) {
            if (!ec)
                self->Close(); // a client that takes nothing of the answer
        });
        asio::async_write(FSocket, asio::buffer(data, size_t(size)),
                          [self = shared_from_this(), body](const asio::error_code &ec, size_t n) {
                              self->FStall.cancel();
                              if (self->FClosed)
                                  return;
                              if (ec)
                                  return self->Close();
                              if (body) {
                                  self->FOffset += qint64(n);
                                  self->FBodyLeft -= qint64(n);
                              }
                              self->SendNext();
                          });
    }

    // After a refusal the client may still be sending; reading it for a while lets the answer
    // reach the client instead of being cut off by a reset.
    void LingerClose()
    {
        FPhase = TPhase::Lingering;
        asio::error_code ec;
        FSocket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
        FDeadline.expires_after(Linger);
        FDeadline.async_wait([self = shared_from_this()](const asio::error_code &wait) {
            if (!wait)
                self->Close();
        });
        ReadMore();
    }

    asio::ip::tcp::socket FSocket;
    asio::steady_timer FDeadline; // of the request being read, or of the lingering
    asio::steady_timer FStall;    // of the answer being written
    THttpServer &FServer;
    std::string FAddress;
    // Whether this connection holds a slot in its address's count in FPerAddress.
    bool FCounted;
    std::array<char, 16 * 1024> FBuffer{};
    QByteArray FInput; // read, not yet taken
    TPhase FPhase = TPhase::Head;
    THttpRequest FRequest;
    bool FChunked = false;
    qint64 FRemaining = 0; // of the body or of the current chunk
    bool FKeepAlive = false;
    // Answers written on this connection while it was kept alive.
    int FServed = 0;
    THttpResponse FResponse;
    std::unique_ptr<QFile> FFile;
    // The head or the current file slice, held here until its write completes.
    QByteArray FOut;
    // Position in the in-memory body of the next byte to send.
    qint64 FOffset = 0;
    // Body bytes still to send; 0 for HEAD.
    qint64 FBodyLeft = 0;
    bool FReading = false;
    // Set by the first Close; the async handlers check it and do nothing after it.
    bool FClosed = false;
};

// The work guard keeps FIo.run() from returning while nothing is pending; Stop resets it.
THttpServer::THttpServer(TLimits limits)
    : FLimits(limits), FWork(asio::make_work_guard(FIo)), FAcceptor(FIo), FRetry(FIo),
      FWorkers(limits.Workers)
{}

THttpServer::~THttpServer()
{
    Stop();
}

// Routes are tried in the order they were added, and the pattern must match the whole decoded
// path.
void THttpServer::Route(const std::string &method, const std::string &pattern, THandler handler)
{
    FRoutes.push_back({method, std::regex(pattern), std::move(handler)});
}

// Queues the first accept before starting the Asio thread, and returns the port actually bound,
// which matters when 0 was asked for.
quint16 THttpServer::Listen(const QString &host, quint16 port)
{
    OpenListener(FAcceptor, host, port, "HTTP");
    Accept();
    FThread = std::thread([this] { FIo.run(); });
    return FAcceptor.local_endpoint().port();
}

// Accepts forever, queueing the next accept after each one, until the acceptor is closed.
void THttpServer::Accept()
{
    FAcceptor.async_accept([this](const asio::error_code &ec, asio::ip::tcp::socket socket) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !FAcceptor.is_open())
                return;
            FRetry.expires_after(std::chrono::milliseconds(100)); // out of descriptors, a reset
            FRetry.async_wait([this](const asio::error_code &wait) {
                if (!wait)
                    Accept();
            });
            return;
        }
        asio::error_code peer;
        const std::string address = socket.remote_endpoint(peer).address().to_string();
        // Over the total connection limit, the socket is closed without any answer.
        if (int(FConnections.size()) >= FLimits.MaxConnections) {
            socket.close(peer);
        } else {
            // operator[] creates a zero count the first time an address is seen.
            int &held = FPerAddress[address];
            const bool admitted = held < FLimits.PerAddress;
            held += admitted ? 1 : 0;
            auto connection =
                std::make_shared<TConnection>(std::move(socket), *this, address, admitted);
            FConnections.insert(connection);
            if (admitted)
                connection->Start();
            else
                connection->Refuse(503, "too many connections from this address");
        }
        Accept();
    });
}

// Runs on the Asio thread from Close. An address's entry is erased when its count reaches zero, so
// the map does not grow with every client.
void THttpServer::Remove(const std::shared_ptr<TConnection> &connection)
{
    if (connection->Counted()) {
        const auto it = FPerAddress.find(connection->Address());
        if (it != FPerAddress.end() && --it->second <= 0)
            FPerAddress.erase(it);
    }
    FConnections.erase(connection);
}

// Runs on a worker thread. HEAD is routed as GET, and a path no route matches gets 404. The
// finisher and the logger see every response, 404 and 500 included.
THttpResponse THttpServer::Respond(THttpRequest &request) const
{
    THttpResponse response;
    const std::string method = request.Method == "HEAD" ? "GET" : request.Method;
    const TRoute *route = nullptr;
    std::smatch match;
    for (const TRoute &candidate : FRoutes) {
        if (candidate.Method == method
            && std::regex_match(request.Path, match, candidate.Pattern)) {
            route = &candidate;
            break;
        }
    }
    if (!route) {
        response.Status = 404;
    } else {
        // Keeps the regex captures in the request for the handler to use.
        request.Matches.assign(match.begin(), match.end());
        try {
            route->Handler(request, response);
        } catch (const std::exception &error) {
            response = {};
            response.Status = 500;
            if (FFailure)
                FFailure(response, QString::fromUtf8(error.what()));
        }
    }
    if (FFinisher)
        FFinisher(request, response);
    if (FLogger)
        FLogger(request, response);
    return response;
}

// Does nothing if the server never listened or has already stopped. The closing runs on the Asio
// thread, and joining only returns once the work guard has been reset.
void THttpServer::Stop()
{
    if (!FThread.joinable())
        return;
    const auto closeAll = [this] {
        // The set is copied first, because Close removes each connection from FConnections while
        // the loop runs.
        const auto connections = FConnections; // Close removes from the set
        for (const auto &connection : connections)
            connection->Close();
    };
    // Closing the acceptor and cancelling FRetry stop new connections before the open ones are
    // closed.
    asio::post(FIo, [this, closeAll] {
        asio::error_code ec;
        FAcceptor.close(ec);
        FRetry.cancel();
        closeAll();
    });
    FWorkers.Stop();
    asio::post(FIo, [this, closeAll] { // what the workers finished meanwhile
        closeAll();
        FWork.reset();
    });
    FThread.join();
}
