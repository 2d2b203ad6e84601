#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/** A running instance of an application, found in the process table. */
struct KTUIKIT_EXPORT KTRunningApplication
{
    qint64 processIdentifier = 0;
    QString bundleIdentifier; ///< the desktop-file ID it was found for
    QUrl bundleURL; ///< the file URL of that desktop entry
    bool operator==(const KTRunningApplication &) const = default;
};

/**
 * Questions about web browsers, answered from the freedesktop desktop entries and "mimeapps.list" files: the
 * default browser is the default application of "x-scheme-handler/http", the browsers are the entries that
 * open that type. Main thread only.
 */
class KTUIKIT_EXPORT KTBrowserIntegration
{
public:
    KTBrowserIntegration() = delete;

    /** The default browser's desktop entry (a file URL), or none. */
    static std::optional<QUrl> defaultBrowserLocation();
    static std::optional<QString> defaultBrowserBundleIdentifier();
    /**
     * The desktop-file IDs the "mimeapps.list" files name as default applications for \a mimeType (also a
     * scheme handler such as "x-scheme-handler/http"), most important file first.
     */
    static QStringList defaultApplicationsForMimeType(const QString &mimeType);
    /** The desktop-file IDs of every application that opens web addresses. */
    static QStringList browserBundleIdentifiers();
    /**
     * The running instances of the browsers, the default browser's first. Best effort: a process counts as a
     * browser's when its executable is the one the browser's entry runs.
     */
    static QList<KTRunningApplication> runningBrowsers();

    /** Opens \a url with the desktop's default application for it. */
    static void openInDefaultBrowser(const QUrl &url);
    /**
     * The same; whether the opened application comes to the front is the desktop's decision, so
     * \a inBackground cannot be promised.
     */
    static void openInDefaultBrowser(const QUrl &url, bool inBackground);

    /** Whether the URL's last path component ends in one of the browser-handled suffixes (case-sensitive). */
    static bool urlHasBrowserHandledPathExtension(const QUrl &url);
    /** The same for \a string taken as a file path. */
    static bool urlStringHasBrowserSuffix(const QString &string);
    /** The 36 suffixes, in order. */
    static const QStringList &browserHandledSuffixes();

    /** Puts \a running in order: instances of \a defaultLocation first, the others keeping their order. */
    static QList<KTRunningApplication> orderedDefaultFirst(QList<KTRunningApplication> running, const std::optional<QUrl> &defaultLocation);
};

/** The kit's one routine for opening a web page: the default application, failures ignored. */
KTUIKIT_EXPORT void openURLInDefaultApplication(const QUrl &url);
