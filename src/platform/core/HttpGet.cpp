/*
 * Runs one blocking HTTP GET through libcurl's easy interface and turns its header, write and
 * progress callbacks into the caller's THttpGetCallbacks. The three curl callbacks reach a
 * TTransfer on HttpGet's stack through their user pointer. It counts the bytes received and
 * records a refusal or a cancellation. It also lets BeginOnce fire work-begin once, whichever
 * comes first: the end of a header block or the first piece of the body. After the transfer, a
 * recorded message wins over curl's error text, and the status is checked last.
 */
#include "platform/core/HttpGet.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

struct TTransfer {
    const THttpGetCallbacks *Callbacks = nullptr;
    CURL *Handle = nullptr;
    bool Began = false;
    qint64 Received = 0;
    std::string SinkError;
};

void BeginOnce(TTransfer &transfer)
{
    if (transfer.Began)
        return;
    transfer.Began = true;
    // Stays -1 when curl knows no announced length; -1 and 0 both reach WorkBegin as 0.
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (transfer.Callbacks->WorkBegin)
        transfer.Callbacks->WorkBegin(length > 0 ? qint64(length) : 0);
}

// The blank line that ends a final (2xx) response's headers starts the work.
size_t OnHeader(char *data, size_t size, size_t count, void *user)
{
    auto &transfer = *static_cast<TTransfer *>(user);
    const size_t n = size * count;
    // curl passes header lines one at a time, so the blank line that ends the headers arrives
    // alone as "\r\n" or "\n". The status check keeps an interim response, such as 100 Continue,
    // from starting the work.
    if (n <= 2 && (data[0] == '\r' || data[0] == '\n')) {
        long code = 0;
        curl_easy_getinfo(transfer.Handle, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200 && code < 300)
            BeginOnce(transfer);
    }
    return n;
}

size_t OnBody(char *data, size_t size, size_t count, void *user)
{
    auto &transfer = *static_cast<TTransfer *>(user);
    const size_t n = size * count;
    BeginOnce(transfer);
    if (transfer.Callbacks->Body && !transfer.Callbacks->Body(data, n)) {
        transfer.SinkError = "the received data could not be stored";
        return 0; // makes curl stop with a write error
    }
    // Only accepted pieces count, so pieces of 1000 and 500 bytes give Work(1000) then Work(1500).
    transfer.Received += qint64(n);
    if (transfer.Callbacks->Work)
        transfer.Callbacks->Work(transfer.Received);
    return n;
}

int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto &transfer = *static_cast<TTransfer *>(user);
    if (transfer.Callbacks->Cancelled && transfer.Callbacks->Cancelled()) {
        transfer.SinkError = "the transfer was cancelled";
        return 1; // makes curl stop with an aborted-by-callback error
    }
    return 0;
}

void InitCurlOnce()
{
    static std::once_flag once;
    // curl_global_init must run once per process before any handle is made; call_once also makes
    // concurrent first callers wait for it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

void HttpGet(const QString &url, const THttpGetCallbacks &callbacks, int stallSeconds)
{
    InitCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        throw EHttpError("cannot start an HTTP transfer");

    TTransfer transfer;
    transfer.Callbacks = &callbacks;
    transfer.Handle = handle.get();
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string address = url.toStdString();

    CURL *h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    // The address comes from the server: it must not reach local files or other protocols.
    if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK)
        throw EHttpError("this libcurl cannot be limited to http and https");
    // An empty proxy and a no-proxy list of "*" keep curl from taking a proxy from the
    // environment.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    // Together these fail a transfer that gets less than 1 byte a second for stallSeconds, e.g. 60
    // seconds of silence with the default.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(stallSeconds));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(stallSeconds));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
    if (callbacks.Cancelled) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = curl_easy_perform(h);
    // Checked before result: a refusing sink or a cancel also makes curl fail, but only with a
    // generic write or callback error.
    if (!transfer.SinkError.empty())
        throw EHttpError(transfer.SinkError);
    if (result != CURLE_OK)
        throw EHttpError(errorText[0] ? errorText : curl_easy_strerror(result));
    // Statuses of 400 and up already failed through FAILONERROR; this catches the rest outside
    // 2xx, such as a redirect that is not followed.
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code >= 300)
        throw EHttpError("HTTP status " + std::to_string(code));
}
