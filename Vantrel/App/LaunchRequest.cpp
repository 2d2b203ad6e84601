/*
 * Turns command-line arguments or a forwarded message into the files and addresses a launch may
 * open, and a request back into a message. fromArguments() only normalises text and ends in
 * fromUntrusted(), where the filtering happens. A sender uses encode(), which packs entries();
 * what decode() gives the receiver is still unfiltered text and has to go through fromUntrusted().
 */
#include "LaunchRequest.h"

#include <KTUIKit/Application/KTUserInterfaceApplicationDelegate.h>

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>

using namespace Qt::StringLiterals;

namespace
{
bool isOwnScheme(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(u"vantrel"_s, Qt::CaseInsensitive) == 0;
}
} // namespace

LaunchRequest LaunchRequest::fromArguments(const QStringList &arguments, const QString &workingDirectory)
{
    QStringList entries;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(u'-'))
            continue;
        const QUrl url(argument);
        // A one-letter scheme is treated as part of a path, so "C:/a" does not count as an
        // address.
        if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) {
            // file:// addresses come from desktops that launch with %U.
            entries.append(url.isLocalFile() ? url.toLocalFile() : argument);
            continue;
        }
        entries.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument)));
    }
    return fromUntrusted(entries);
}

LaunchRequest LaunchRequest::fromUntrusted(const QStringList &entries)
{
    LaunchRequest request;
    for (const QString &entry : entries) {
        // Only kept entries count towards the limit; dropped ones use up none of it.
        if (request.files.size() + request.urls.size() >= maximumEntries)
            break;
        if (entry.startsWith(u'/')) {
            const QFileInfo info(entry);
            if (info.isAbsolute() && info.exists() && info.isFile())
                request.files.append(QUrl::fromLocalFile(QDir::cleanPath(entry)));
            continue;
        }
        const QUrl url(entry, QUrl::StrictMode);
        if (isOwnScheme(url))
            request.urls.append(url);
    }
    return request;
}

QStringList LaunchRequest::entries() const
{
    QStringList result;
    for (const QUrl &file : files)
        result.append(file.toLocalFile());
    // Encoded as sent: a decoded "%20" is a space, which the receiving launch's strict reading refuses.
    for (const QUrl &url : urls)
        result.append(url.toString(QUrl::FullyEncoded));
    return result;
}

QByteArray LaunchRequest::encode() const
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << entries();
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    // The prefix counts the body alone, as a big-endian 32-bit number: a 20-byte body makes a
    // 24-byte message.
    out << quint32(body.size());
    // Appended raw, because streaming a QByteArray would put a second length in front of it.
    message.append(body);
    return message;
}

std::optional<QStringList> LaunchRequest::decode(const QByteArray &message)
{
    if (message.size() < 4 || message.size() > maximumMessageSize + 4)
        return std::nullopt;
    QDataStream in(message);
    quint32 size = 0;
    in >> size;
    // An exact match refuses both a message cut short and one with bytes after the counted body.
    if (qsizetype(size) != message.size() - 4)
        return std::nullopt;
    QStringList entries;
    in.setVersion(QDataStream::Qt_6_4);
    in >> entries;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return entries;
}
