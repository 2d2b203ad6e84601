/*
 * Finds the installed, default and running web browsers by joining three sources: the
 * "mimeapps.list" files, the desktop entries and the process table under /proc. The default
 * browser is the first listed ID for the http scheme that leads to a readable entry, while the
 * full set of browsers comes from the types that the entries themselves declare. Running browsers
 * are matched by executable path and then sorted so that the default's instances lead. Nothing is
 * cached between calls except the fixed suffix list, so each question reads the files again.
 * Opening a URL is left to the desktop and does not use these lookups.
 */
#include "KTBrowserIntegration.h"

#include "KTDesktopEntry.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace
{

const QString HttpSchemeType = u"x-scheme-handler/http"_s;

// The "mimeapps.list" files, most important first.
QStringList mimeAppsLists()
{
    // An empty variable counts as unset. With no variables set the order is ~/.config, /etc/xdg,
    // then the application folders, the user's own first. Callers rely on this order for
    // precedence.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + u"/.config"_s;
    QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (configDirs.isEmpty())
        configDirs = u"/etc/xdg"_s;
    QStringList lists {configHome + u"/mimeapps.list"_s};
    const QStringList dirs = configDirs.split(u':', Qt::SkipEmptyParts);
    for (const QString &dir : dirs)
        lists << dir + u"/mimeapps.list"_s;
    const QStringList applicationFolders = KTDesktopEntry::applicationFolders();
    for (const QString &folder : applicationFolders)
        lists << folder + u"/mimeapps.list"_s;
    return lists;
}

// Reads one list file. A line "x-scheme-handler/http=a.desktop;b.desktop;" gives the two IDs in
// that order. The first line for the type ends the search, and a file that cannot be opened gives
// an empty list, the same as one that does not mention the type.
QStringList defaultApplicationsFor(const QString &path, const QString &mimeType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    bool inDefaults = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Any other heading switches this off again, so associations listed in other groups
            // are not taken for defaults.
            inDefaults = line == u"[Default Applications]"_s;
            continue;
        }
        if (!inDefaults)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).trimmed() == mimeType)
            return line.mid(equals + 1).trimmed().split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

// A list may still name an application that is no longer installed. Such IDs are passed over until
// one has an entry that can be read.
std::optional<KTDesktopEntry> defaultBrowserEntry()
{
    const QStringList ids = KTBrowserIntegration::defaultApplicationsForMimeType(HttpSchemeType);
    for (const QString &id : ids) {
        if (auto entry = KTDesktopEntry::find(id))
            return entry;
    }
    return std::nullopt;
}

QList<KTDesktopEntry> browserEntries()
{
    QList<KTDesktopEntry> browsers;
    const QList<KTDesktopEntry> entries = KTDesktopEntry::all();
    for (const KTDesktopEntry &entry : entries) {
        if (entry.mimeTypes.contains(HttpSchemeType))
            browsers << entry;
    }
    return browsers;
}

} // namespace

// Joins the IDs of all the files without removing repeats, so an ID named in two files appears
// twice. The IDs are not checked against installed entries here.
QStringList KTBrowserIntegration::defaultApplicationsForMimeType(const QString &mimeType)
{
    QStringList ids;
    const QStringList lists = mimeAppsLists();
    for (const QString &list : lists)
        ids << defaultApplicationsFor(list, mimeType);
    return ids;
}

std::optional<QUrl> KTBrowserIntegration::defaultBrowserLocation()
{
    if (auto entry = defaultBrowserEntry())
        return QUrl::fromLocalFile(entry->path);
    return std::nullopt;
}

std::optional<QString> KTBrowserIntegration::defaultBrowserBundleIdentifier()
{
    if (auto entry = defaultBrowserEntry())
        return entry->desktopFileID;
    return std::nullopt;
}

QStringList KTBrowserIntegration::browserBundleIdentifiers()
{
    QStringList ids;
    const QList<KTDesktopEntry> browsers = browserEntries();
    for (const KTDesktopEntry &entry : browsers)
        ids << entry.desktopFileID;
    return ids;
}

// Compares each browser's resolved executable with the target of each process's "exe" link. A
// browser with several processes gives one result for each, and two entries that run the same
// executable each claim the same process.
QList<KTRunningApplication> KTBrowserIntegration::runningBrowsers()
{
    QList<KTRunningApplication> running;
    const QList<KTDesktopEntry> browsers = browserEntries();
    // Spares the walk through the process table when there is nothing to match.
    if (browsers.isEmpty())
        return running;
    // The process table: each process's executable, as far as this user may read it.
    QList<std::pair<qint64, QString>> processes;
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        // /proc also holds folders that are not processes, such as "sys"; only names that parse as
        // a number are process IDs.
        bool isNumber = false;
        const qint64 number = pid.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        // The link target is empty when the link cannot be read, as for another user's process.
        // These are left out.
        const QString executable = QFileInfo(u"/proc/"_s + pid + u"/exe"_s).symLinkTarget();
        if (!executable.isEmpty())
            processes.append({number, executable});
    }
    for (const KTDesktopEntry &browser : browsers) {
        const QString executable = browser.executablePath();
        if (executable.isEmpty())
            continue;
        for (const auto &[pid, path] : std::as_const(processes)) {
            if (path == executable)
                running << KTRunningApplication {pid, browser.desktopFileID, QUrl::fromLocalFile(browser.path)};
        }
    }
    return orderedDefaultFirst(running, defaultBrowserLocation());
}

// The partition is stable: with B as the default, A1 B1 A2 B2 becomes B1 B2 A1 A2. Without a
// default the list comes back unchanged. The URLs match because both are built from an entry's
// path with fromLocalFile.
QList<KTRunningApplication> KTBrowserIntegration::orderedDefaultFirst(QList<KTRunningApplication> running, const std::optional<QUrl> &defaultLocation)
{
    if (!defaultLocation)
        return running;
    std::stable_partition(running.begin(), running.end(),
        [&](const KTRunningApplication &application) { return !application.bundleURL.isEmpty() && application.bundleURL == *defaultLocation; });
    return running;
}

void KTBrowserIntegration::openInDefaultBrowser(const QUrl &url)
{
    openURLInDefaultApplication(url);
}

void KTBrowserIntegration::openInDefaultBrowser(const QUrl &url, bool)
{
    QDesktopServices::openUrl(url);
}

// Built once, on the first call, and shared afterwards. Each suffix keeps its leading dot because
// the lookup compares the text from the dot onwards.
const QStringList &KTBrowserIntegration::browserHandledSuffixes()
{
    static const QStringList suffixes = {
        u".sitx"_s,
        u".sitd"_s,
        u".sit"_s,
        u".zip"_s,
        u".gz"_s,
        u".dmg"_s,
        u".z"_s,
        u".gzip"_s,
        u".hqz"_s,
        u".bin"_s,
        u".doc"_s,
        u".xls"_s,
        u".exe"_s,
        u".dll"_s,
        u".so"_s,
        u".ogg"_s,
        u".pdf"_s,
        u".eps"_s,
        u".ps"_s,
        u".smi"_s,
        u".smil"_s,
        u".ppt"_s,
        u".wml"_s,
        u".vrml"_s,
        u".cpio"_s,
        u".latex"_s,
        u".tar"_s,
        u".tcl"_s,
        u".ustar"_s,
        u".src"_s,
        u".rtf"_s,
        u".asc"_s,
        u".etx"_s,
        u".tsv"_s,
        u".csv"_s,
        u".ice"_s,
    };
    return suffixes;
}

// Only the part from the last dot counts: "/get/archive.tar.gz" is looked up as ".gz". A path that
// ends in a slash has an empty last component, so the answer is false.
bool KTBrowserIntegration::urlHasBrowserHandledPathExtension(const QUrl &url)
{
    const QString lastComponent = url.path().section(u'/', -1);
    const qsizetype dot = lastComponent.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return browserHandledSuffixes().contains(lastComponent.mid(dot));
}

// Going through fromLocalFile keeps "#" and "?" as parts of the file name. Parsed as a URL,
// "a#b.zip" would have the path "a" and lose its suffix.
bool KTBrowserIntegration::urlStringHasBrowserSuffix(const QString &string)
{
    return urlHasBrowserHandledPathExtension(QUrl::fromLocalFile(string));
}

void openURLInDefaultApplication(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
