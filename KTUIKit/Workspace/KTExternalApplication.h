#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Workspace/KTDesktopEntry.h>

#include <QIcon>
#include <QString>
#include <QUrl>

#include <optional>

/**
 * Another installed application, found by its desktop-file ID (its identifier here) or by the location of its
 * ".desktop" file, that can tell its name and icon and open a document.
 */
class KTUIKIT_EXPORT KTExternalApplication
{
public:
    /** The application whose desktop entry is the file at \a applicationURL; none when no entry can be read there. */
    static std::optional<KTExternalApplication> fromApplicationURL(const QUrl &applicationURL);
    /** The application with \a bundleIdentifier (a desktop-file ID) in the XDG applications folders; none when not installed. */
    static std::optional<KTExternalApplication> fromBundleIdentifier(const QString &bundleIdentifier);

    /** The file URL of the application's desktop entry. */
    QUrl applicationURL() const { return m_applicationURL; }
    /** The entry's Name (the file name without extension when it has none). */
    QString displayName() const;
    /** The entry's Icon from the icon theme (or the file it names). */
    QIcon displayIcon() const;
    /** The desktop-file ID, or none when the entry has gone. */
    std::optional<QString> applicationBundleIdentifier() const;

    /**
     * Opens \a documentURL in this application: runs the entry's Exec line with the field codes expanded into an
     * argument vector (never through a shell). A failure is logged only.
     */
    void openDocument(const QUrl &documentURL) const;
    /** Starts the application with no document, as its Exec line says (never through a shell). A failure is logged only. */
    void launch() const;

private:
    KTExternalApplication(QUrl applicationURL, KTDesktopEntry entry);

    QUrl m_applicationURL;
    KTDesktopEntry m_entry;
};
