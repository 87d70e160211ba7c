#pragma once

#include "base/Outcome.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <concepts>
#include <cstddef>
#include <functional>
#include <type_traits>

namespace brel {

/// Why a network request failed, as the windows tell the user.
enum class NetError {
    None,
    Host,      ///< the host name does not resolve
    Connect,   ///< nobody answers on the host's port
    Timeout,   ///< the time allowed ran out
    Cancelled, ///< stopped by the program or the user
    Login,     ///< the server refused the user or the password
    Refused,   ///< the server answered with an error (HTTP 4xx/5xx, an FTP command failed)
    Other,     ///< anything else (a broken connection, a local file error)
    TooLarge   ///< more data came than allowed; the transfer was stopped
};

/// No limit on the bytes a transfer may bring.
inline constexpr qint64 NoSizeLimit = 0;

/// What a request calls now and then while it waits (a window repaints in
/// it). A callable returning bool stops the request by returning false
/// (NetError::Cancelled); one returning nothing never stops it.
class WaitCallback {
public:
    WaitCallback() = default;
    WaitCallback(std::nullptr_t) {}
    template <typename F>
    requires std::invocable<F &> &&(!std::same_as<std::remove_cvref_t<F>, WaitCallback>)WaitCallback(F f)
    {
        if constexpr (requires { static_cast<bool>(f); }) {
            if (!static_cast<bool>(f))
                return; // an empty std::function or a null pointer: nothing to call
        }
        if constexpr (std::is_void_v<std::invoke_result_t<F &>>)
            m_call = [f = std::move(f)]() mutable {
                f();
                return true;
            };
        else
            m_call = [f = std::move(f)]() mutable { return static_cast<bool>(f()); };
    }
    explicit operator bool() const { return bool(m_call); }
    /// False when the caller asks to stop.
    bool operator()() const { return !m_call || m_call(); }

private:
    std::function<bool()> m_call;
};

/// The outcome of one request: done, or refused with a Chinese message for
/// the user. The message never holds a password or an address with one: it
/// is made from the kind of failure, not from the library's error text.
struct NetResult : Outcome {
    NetError error = NetError::None;
    long status = 0; ///< HTTP status or last FTP reply code; 0 without one
    int code = 0;    ///< the library's own code, for the message
    /// Marks the request failed with kind (not None) and message.
    void fail(NetError kind, const QString &message);
};

struct HttpReply : NetResult {
    QByteArray body;
};

/// One HTTP GET through libcurl, waiting at most timeoutMs for the whole
/// exchange. A status outside 200..299 is a failure (NetError::Refused),
/// so a missing page is never taken for its content.
/// waiting, when given, is called now and then until the reply is in; it
/// may stop the request (see WaitCallback). maxBytes, when above 0, caps the
/// body: a longer reply (by its announced length or by what arrives) is
/// stopped while it streams and fails with NetError::TooLarge, so no more
/// than maxBytes is ever held.
HttpReply httpGet(const QUrl &url, int timeoutMs, const WaitCallback &waiting = {}, qint64 maxBytes = NoSizeLimit);

/// The Chinese message of a failure kind (empty for None).
QString netErrorText(NetError error);

namespace detail {
/// curl_global_init once per program, before the first handle is made.
void ensureCurlReady();
} // namespace detail

} // namespace brel
