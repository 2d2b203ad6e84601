#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

/**
 * What a launch asks for: puzzle files to open and vantrel:// addresses to hand to the URL handler. Made from
 * the command line, and from the message a second launch forwards, which is untrusted: only existing regular
 * files given as absolute paths and only the application's own scheme survive; everything else is dropped.
 */
struct VANTRELAPP_EXPORT LaunchRequest
{
    /** The largest message a second launch may forward, and the most entries one request keeps. */
    static constexpr qsizetype maximumMessageSize = 64 * 1024;
    static constexpr qsizetype maximumEntries = 256;

    QList<QUrl> files;
    QList<QUrl> urls;

    bool isEmpty() const { return files.isEmpty() && urls.isEmpty(); }

    /** The request of command-line arguments (without the program name); relative paths against \a workingDirectory. */
    static LaunchRequest fromArguments(const QStringList &arguments, const QString &workingDirectory);
    /** Keeps only what may be opened: see the class comment. */
    static LaunchRequest fromUntrusted(const QStringList &entries);
    /** The entries a second launch forwards: absolute file paths and the addresses, as text. */
    QStringList entries() const;

    /** The forwarded message: the entries in a length-prefixed block. */
    QByteArray encode() const;
    /** The entries of a whole message, or nothing when it is malformed or too large. */
    static std::optional<QStringList> decode(const QByteArray &message);
};
