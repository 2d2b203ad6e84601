#include <Platform/Core/Cloud/CloudServer.h>

using namespace Qt::StringLiterals;

namespace platform
{

bool isAcceptableCloudServerAddress(const QUrl &address)
{
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty() || address.hasQuery() || address.hasFragment())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == u"https"_s)
        return true;
    // The password travels in the clear over http: only to this computer.
    const QString host = address.host().toLower();
    return scheme == u"http"_s && (host == u"127.0.0.1"_s || host == u"::1"_s || host == u"localhost"_s);
}

QUrl normalizedCloudServerAddress(const QUrl &address)
{
    QUrl normalized = address;
    QString path = normalized.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    normalized.setPath(path, QUrl::StrictMode);
    return normalized;
}

QString cloudDatabaseNameForUser(const QString &userName)
{
    // The name CouchDB's per-user databases have, so a server that makes them has this one already.
    return u"userdb-"_s + QString::fromLatin1(userName.toUtf8().toHex());
}

} // namespace platform
