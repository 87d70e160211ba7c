/*
 * Runs single HTTP GETs through libcurl and turns libcurl's outcome into a NetError kind with a
 * translated message. httpGet makes a fresh handle per call. It streams the body through collect
 * under a byte cap and polls the wait callback through callWaiting. Afterwards it classifies the
 * result: a cap overrun is TooLarge, other codes go through kindOf, and a non-2xx status is
 * Refused. On failure the body is emptied and NetResult::fail replaces the Outcome with a refusal.
 */
#include "components/HttpClient.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace brel {

namespace {

// Shared with collect through CURLOPT_WRITEDATA; a limit of 0 means no cap, and tooLarge tells
// httpGet the stop was the cap, not a write failure.
struct Body {
    QByteArray *bytes = nullptr;
    qint64 limit = NoSizeLimit;
    bool tooLarge = false;
};

size_t collect(char *data, size_t size, size_t count, void *target)
{
    auto *body = static_cast<Body *>(target);
    const qint64 n = qint64(size * count);
    // With limit 1000, 900 bytes held and a 200-byte chunk, 1100 exceeds the cap, so nothing of
    // the chunk is kept.
    if (body->limit > 0 && body->bytes->size() + n > body->limit) {
        // Returning less than given stops the transfer there.
        body->tooLarge = true;
        return 0;
    }
    body->bytes->append(data, qsizetype(n));
    return size * count;
}

// libcurl's transfer-info callback; the byte counts are ignored, and a nonzero return aborts with
// CURLE_ABORTED_BY_CALLBACK, which kindOf maps to Cancelled.
int callWaiting(void *waiting, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return (*static_cast<const WaitCallback *>(waiting))() ? 0 : 1;
}

NetError kindOf(CURLcode rc)
{
    switch (rc) {
    case CURLE_OK:
        return NetError::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_URL_MALFORMAT:
        return NetError::Host;
    case CURLE_COULDNT_CONNECT:
        return NetError::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return NetError::Timeout;
    case CURLE_ABORTED_BY_CALLBACK:
        return NetError::Cancelled;
    case CURLE_LOGIN_DENIED:
        return NetError::Login;
    case CURLE_HTTP_RETURNED_ERROR:
        return NetError::Refused;
    default:
        // Every code not listed, including write errors, becomes Other.
        return NetError::Other;
    }
}

} // namespace

void detail::ensureCurlReady()
{
    static std::once_flag once;
    // call_once runs the global init at most once, even when several threads make their first
    // request together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString netErrorText(NetError error)
{
    const char *text = nullptr;
    switch (error) {
    case NetError::None:
        return {};
    case NetError::Host:
        text = QT_TRANSLATE_NOOP("brel::Net", "找不到服务器，请检查服务器地址。");
        break;
    case NetError::Connect:
        text = QT_TRANSLATE_NOOP("brel::Net", "无法连接服务器。");
        break;
    case NetError::Timeout:
        text = QT_TRANSLATE_NOOP("brel::Net", "连接服务器超时。");
        break;
    case NetError::Cancelled:
        text = QT_TRANSLATE_NOOP("brel::Net", "传输已经被取消。");
        break;
    case NetError::Login:
        text = QT_TRANSLATE_NOOP("brel::Net", "服务器拒绝了用户名或密码。");
        break;
    case NetError::Refused:
        text = QT_TRANSLATE_NOOP("brel::Net", "服务器拒绝了请求。");
        break;
    case NetError::Other:
        text = QT_TRANSLATE_NOOP("brel::Net", "网络传输失败。");
        break;
    case NetError::TooLarge:
        text = QT_TRANSLATE_NOOP("brel::Net", "服务器传来的数据超过了允许的大小，已停止接收。");
        break;
    }
    // QT_TRANSLATE_NOOP only marks the texts for extraction; the lookup happens here, in the same
    // context.
    return QCoreApplication::translate("brel::Net", text);
}

HttpReply httpGet(const QUrl &url, int timeoutMs, const WaitCallback &waiting, qint64 maxBytes)
{
    detail::ensureCurlReady();
    HttpReply reply;
    // The deleter frees the handle on every return path; a handle that could not be made fails as
    // Other.
    std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        reply.fail(NetError::Other, netErrorText(NetError::Other));
        return reply;
    }
    const QByteArray address = url.toEncoded();
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, long(timeoutMs));
    // Keeps libcurl from using signals for its timeouts, which matters when requests run on worker
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    // A proxy of the environment never stands between the program and this machine.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    Body body{&reply.body, maxBytes, false};
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // A reply that announces its length is refused before its body comes.
    if (maxBytes > 0)
        curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    if (waiting) {
        // Progress callbacks stay off unless enabled; the const_cast is only for libcurl's void
        // pointer, and waiting outlives the perform call.
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &callWaiting);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, const_cast<WaitCallback *>(&waiting));
    }
    const CURLcode rc = curl_easy_perform(curl.get());
    // Stays 0 when no response arrived.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    reply.code = int(rc);
    // The cap is checked first because an aborted write would otherwise come back as a write error
    // and be reported as Other; CURLE_FILESIZE_EXCEEDED covers a length announced above the cap.
    NetError kind = body.tooLarge || rc == CURLE_FILESIZE_EXCEEDED ? NetError::TooLarge : kindOf(rc);
    // libcurl reports a 404 as a completed transfer: the status says otherwise.
    if (kind == NetError::None && (reply.status < 200 || reply.status > 299))
        kind = NetError::Refused;
    if (kind != NetError::None) {
        // The body is emptied, so a partial body or an error page never reaches the caller.
        reply.body = QByteArray();
        reply.fail(kind,
                   kind == NetError::TooLarge
                       ? QCoreApplication::translate("brel::Net", "信息服务器的回复过大（超过 %1 KB），已停止接收。")
                             .arg(QString::number(double(maxBytes) / 1024.0, 'g', 4))
                       : netErrorText(kind));
    }
    return reply;
}

void NetResult::fail(NetError kind, const QString &message)
{
    Q_ASSERT(kind != NetError::None);
    error = kind;
    // Only the Outcome base is replaced, so status, code and any derived fields such as body keep
    // their values.
    static_cast<Outcome &>(*this) = Outcome::refused(message);
}

} // namespace brel
