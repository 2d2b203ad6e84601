/*
 * Reads and writes the desktop entry files that decide whether a program starts at login. The
 * state is on disk: an object holds only the entry's name and the values to write, and each query
 * looks at the files again. Reading lets the user's file decide before the system folders, and
 * switching off follows from that order, since a system entry can only be masked by a hidden user
 * entry. The legacy methods go by the executable's file name instead of the entry's name and look
 * in the user's folder alone.
 */
#include "KTAutostartEntry.h"

#include <KTUIKit/Logging.h>
#include <KTUIKit/Workspace/KTDesktopEntry.h>

#include <Platform/Core/Files/AtomicFile.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>

using namespace Qt::StringLiterals;

namespace
{

const QString AutostartFolderName = u"autostart"_s;

// Whether an entry at \a path reads as a desktop entry that starts its program.
bool startsAtLogin(const QString &path)
{
    const auto entry = KTDesktopEntry::read(path);
    // A file that cannot be read as an entry counts as off.
    return entry && !entry->hidden && entry->gnomeAutostartEnabled;
}

// A desktop entry's string value escapes backslashes once more.
QString escapeValue(const QString &value)
{
    QString escaped = value;
    // Backslashes go first. In the other order a line break, already turned into \n, would have
    // its new backslash doubled and read back as a backslash and an "n".
    escaped.replace(u"\\"_s, u"\\\\"_s);
    escaped.replace(u"\n"_s, u"\\n"_s);
    return escaped;
}

} // namespace

KTAutostartEntry::KTAutostartEntry(const QString &fileName, const QString &programPath, const QString &name, const QString &icon)
    : m_fileName(fileName)
    , m_programPath(programPath)
    , m_name(name)
    , m_icon(icon)
{
}

// The names come from the application object, so set them before calling. A desktop file name
// "org.demo.tool" gives the entry "org.demo.tool.desktop" and the icon "org.demo.tool":
// completeBaseName() drops only the last suffix, where baseName() would leave "org".
KTAutostartEntry KTAutostartEntry::forRunningApplication()
{
    QString fileName = QGuiApplication::desktopFileName();
    if (fileName.isEmpty())
        fileName = QCoreApplication::applicationName();
    if (!fileName.endsWith(u".desktop"_s))
        fileName += u".desktop"_s;
    const QString name = QGuiApplication::applicationDisplayName();
    return KTAutostartEntry(fileName, QCoreApplication::applicationFilePath(), name, QFileInfo(fileName).completeBaseName());
}

QString KTAutostartEntry::userAutostartFolder()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + u"/.config"_s;
    return configHome + u'/' + AutostartFolderName;
}

QStringList KTAutostartEntry::systemAutostartFolders()
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = u"/etc/xdg"_s;
    QStringList folders;
    // The order of the variable is kept because launchesAtLogin() stops at the first folder that
    // has the entry. Empty parts are skipped, so "/etc/xdg::/opt/xdg" gives two folders and no
    // "/autostart" at the root.
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders.append(dir + u'/' + AutostartFolderName);
    return folders;
}

QString KTAutostartEntry::execArgument(const QString &programPath)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9/._+,:@=-]+$"_s);
    QString quoted = programPath;
    if (!plain.match(programPath).hasMatch()) {
        // Inside double quotes the desktop-entry rules escape ", `, $ and \ with a backslash.
        quoted.replace(u"\\"_s, u"\\\\"_s);
        // These run after the backslashes are doubled, so the ones added here stay single:
        // /opt/a$b becomes "/opt/a\$b" with its quotes.
        for (const QString &special : {u"\""_s, u"`"_s, u"$"_s})
            quoted.replace(special, u"\\"_s + special);
        quoted = u'"' + quoted + u'"';
    }
    // A percent sign starts a field code in an Exec line, inside quotes too, so /opt/50%/app has
    // to be written with 50%%.
    quoted.replace(u"%"_s, u"%%"_s);
    return quoted;
}

QString KTAutostartEntry::userEntryPath() const
{
    return userAutostartFolder() + u'/' + m_fileName;
}

bool KTAutostartEntry::launchesAtLogin() const
{
    // An existing user entry settles the answer even when it is hidden or unreadable; the system
    // folders are not consulted then.
    if (QFileInfo::exists(userEntryPath()))
        return startsAtLogin(userEntryPath());
    for (const QString &folder : systemAutostartFolders()) {
        const QString path = folder + u'/' + m_fileName;
        if (QFileInfo::exists(path))
            return startsAtLogin(path);
    }
    return false;
}

// Writes the whole file anew, so nothing of an earlier user entry survives. That is how writing
// with hidden false turns on an entry that had Hidden=true.
bool KTAutostartEntry::writeUserEntry(bool hidden) const
{
    QString text = u"[Desktop Entry]\nType=Application\n"_s;
    text += u"Name="_s + escapeValue(m_name) + u'\n';
    // Two layers of escaping, in this order: execArgument() quotes for the command line and
    // escapeValue() for the file. /opt/a$b is therefore stored as "/opt/a\\$b", and a reader
    // undoes the file's layer first.
    text += u"Exec="_s + escapeValue(execArgument(m_programPath)) + u'\n';
    if (!m_icon.isEmpty())
        text += u"Icon="_s + escapeValue(m_icon) + u'\n';
    text += u"Terminal=false\n"_s;
    if (hidden)
        text += u"Hidden=true\n"_s;
    if (!QDir().mkpath(userAutostartFolder())) {
        qCWarning(lcKTUIKit, "Cannot create the autostart folder %ls", qUtf16Printable(userAutostartFolder()));
        return false;
    }
    if (const auto error = platform::writeFileAtomically(userEntryPath().toStdString(), text.toUtf8())) {
        qCWarning(lcKTUIKit, "Cannot write the autostart entry %ls: %ls", qUtf16Printable(userEntryPath()), qUtf16Printable(error->localizedDescription()));
        return false;
    }
    return true;
}

void KTAutostartEntry::setLaunchesAtLogin(bool launch, bool current) const
{
    if (launch == current)
        return;
    if (launch) {
        writeUserEntry(false);
        return;
    }
    // Removing the user's file would let a system entry of that name take effect again, so its
    // presence in any system folder calls for a hidden user entry instead.
    bool systemEntry = false;
    for (const QString &folder : systemAutostartFolders())
        systemEntry = systemEntry || QFileInfo::exists(folder + u'/' + m_fileName);
    if (systemEntry) {
        writeUserEntry(true);
    } else if (QFileInfo::exists(userEntryPath()) && !QFile::remove(userEntryPath())) {
        qCWarning(lcKTUIKit, "Cannot remove the autostart entry %ls", qUtf16Printable(userEntryPath()));
    }
}

// Compares file names only, so an entry running /opt/old/tool matches a program now at
// /usr/bin/tool, whatever the entry itself is called.
QStringList KTAutostartEntry::legacyEntries() const
{
    const QString key = QFileInfo(m_programPath).fileName();
    QStringList matching;
    const QDir folder(userAutostartFolder());
    for (const QFileInfo &file : folder.entryInfoList({u"*.desktop"_s}, QDir::Files, QDir::Name)) {
        const auto entry = KTDesktopEntry::read(file.filePath());
        if (!entry)
            continue;
        const QString program = entry->executablePath();
        if (!program.isEmpty() && QFileInfo(program).fileName() == key)
            matching.append(file.filePath());
    }
    return matching;
}

bool KTAutostartEntry::legacyLaunchesAtLogin() const
{
    return !legacyEntries().isEmpty();
}

void KTAutostartEntry::setLegacyLaunchesAtLogin(bool launch) const
{
    // Each matching entry is tried once: one that cannot be removed stays, and the loop still ends.
    for (const QString &path : legacyEntries()) {
        if (!QFile::remove(path))
            qCWarning(lcKTUIKit, "Cannot remove the autostart entry %ls", qUtf16Printable(path));
    }
    // Writing comes after the removal: the new entry runs the same program, so the loop above
    // would match and delete it.
    if (launch)
        writeUserEntry(false);
}
