/*
 * Turns a passport into an FTP account. The passport read from the settings row goes
 * percent-encoded into the service URL, and httpGet fetches the reply. A four-value comma text
 * then becomes a SyncAccount, whose ftp() splits an optional port off the host.
 */
#include "online/AccountRequest.h"

#include "datastore/CommaText.h"
#include "datastore/DataModule.h"
#include "online/MakerSite.h"

namespace brel {

FtpAccount SyncAccount::ftp() const
{
    FtpAccount a;
    a.host = host;
    // The last colon is used: "files.host:2121" gives host "files.host" and port 2121. A colon at
    // position 0, a non-number or a port outside 1..65535 keeps the whole text as host and leaves
    // the port as FtpAccount sets it.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon > 0 ? host.mid(colon + 1).toInt(&ok) : 0;
    if (ok && port > 0 && port < 65536) {
        a.host = host.left(colon);
        a.port = port;
    }
    a.user = user;
    a.password = password;
    a.passive = ftpPassiveModeSetting();
    return a;
}

QString readPassport()
{
    TDM *dm = dataModule();
    // Without a data module there is no working file to read, so the passport is empty.
    if (!dm)
        return {};
    return dm->GetValue(Sql(QStringLiteral("SELECT WLTXZ FROM TbSetings WHERE Id=1")), QStringLiteral("WLTXZ"));
}

QUrl accountRequestUrl(const QString &passport)
{
    QUrl url = MakerSite::page(AccountServicePath);
    // Fully encoded: a passport holding "&", "=" or a space stays one value.
    url.setQuery(QStringLiteral("Passport=") + QString::fromLatin1(QUrl::toPercentEncoding(passport)),
                 QUrl::StrictMode);
    return url;
}

std::optional<SyncAccount> parseAccountReply(const QString &body)
{
    const QStringList values = readCommaText(body);
    if (values.size() != 4)
        return std::nullopt;
    QStringList trimmed;
    for (const QString &v : values) {
        // One blank value rejects the whole reply, not just that field.
        if (v.trimmed().isEmpty())
            return std::nullopt;
        trimmed << v.trimmed();
    }
    return SyncAccount{trimmed[0], trimmed[1], trimmed[2], trimmed[3]};
}

AccountAnswer requestAccount(const QString &passport, int timeoutMs, const WaitCallback &waiting, qint64 maxBytes)
{
    AccountAnswer answer;
    const HttpReply reply = httpGet(accountRequestUrl(passport), timeoutMs, waiting, maxBytes);
    answer.net = reply;
    // Only a reply that came through is parsed; otherwise account stays empty and net carries the
    // error.
    if (reply.ok())
        answer.account = parseAccountReply(QString::fromUtf8(reply.body));
    return answer;
}

} // namespace brel
