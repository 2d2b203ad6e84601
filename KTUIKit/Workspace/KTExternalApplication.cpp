/*
 * Wraps a desktop entry together with the URL of its file. The two factories differ only in where
 * the entry comes from, a given file or a lookup by ID, and both yield nothing without one, so an
 * instance always holds an entry that was read. Opening and launching share one path: the entry
 * expands its command, which is started detached, and a failure to start goes to the log.
 */
#include "KTExternalApplication.h"

#include <KTUIKit/Logging.h>

#include <QFileInfo>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

KTExternalApplication::KTExternalApplication(QUrl applicationURL, KTDesktopEntry entry)
    : m_applicationURL(std::move(applicationURL))
    , m_entry(std::move(entry))
{
}

std::optional<KTExternalApplication> KTExternalApplication::fromApplicationURL(const QUrl &applicationURL)
{
    if (!applicationURL.isLocalFile())
        return std::nullopt;
    std::optional<KTDesktopEntry> entry = KTDesktopEntry::read(applicationURL.toLocalFile());
    if (!entry)
        return std::nullopt;
    return KTExternalApplication(applicationURL, std::move(*entry));
}

std::optional<KTExternalApplication> KTExternalApplication::fromBundleIdentifier(const QString &bundleIdentifier)
{
    std::optional<KTDesktopEntry> entry = KTDesktopEntry::find(bundleIdentifier);
    if (!entry)
        return std::nullopt;
    // The URL must be built before the entry is moved from, as it needs the entry's path.
    QUrl url = QUrl::fromLocalFile(entry->path);
    return KTExternalApplication(std::move(url), std::move(*entry));
}

QString KTExternalApplication::displayName() const
{
    // Only the last extension is dropped, so "org.example.App.desktop" is shown as
    // "org.example.App".
    return m_entry.name.isEmpty() ? QFileInfo(m_entry.path).completeBaseName() : m_entry.name;
}

QIcon KTExternalApplication::displayIcon() const
{
    if (m_entry.icon.isEmpty())
        return {};
    // An absolute Icon value is loaded as a file; anything else is looked up as a theme icon name.
    if (QFileInfo(m_entry.icon).isAbsolute())
        return QIcon(m_entry.icon);
    return QIcon::fromTheme(m_entry.icon);
}

std::optional<QString> KTExternalApplication::applicationBundleIdentifier() const
{
    // The disk is checked on each call, so the answer turns to none once the entry's file is
    // removed.
    if (!QFileInfo::exists(m_entry.path) || m_entry.desktopFileID.isEmpty())
        return std::nullopt;
    return m_entry.desktopFileID;
}

void KTExternalApplication::openDocument(const QUrl &documentURL) const
{
    const std::optional<QStringList> command = m_entry.commandForOpening({documentURL});
    QString error;
    if (!command)
        error = u"the application's command line is empty or broken"_s;
    else if (!QProcess::startDetached(command->first(), command->mid(1)))
        error = u"the program "_s + command->first() + u" could not be started"_s;
    if (!error.isEmpty())
        qCWarning(lcKTUIKit, "%ls",
            qUtf16Printable(
                u"Failed to open document "_s + documentURL.toString() + u" in application "_s + m_applicationURL.toString() + u". Error: "_s + error));
}

void KTExternalApplication::launch() const
{
    const std::optional<QStringList> command = m_entry.commandForOpening({});
    if (!command || command->isEmpty() || !QProcess::startDetached(command->first(), command->mid(1)))
        qCWarning(lcKTUIKit, "%ls", qUtf16Printable(u"Failed to start application "_s + m_applicationURL.toString()));
}
