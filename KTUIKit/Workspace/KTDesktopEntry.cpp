/*
 * Reads desktop entry files, looks them up by ID in the application folders, and turns their Exec
 * line into a command. Folders are searched in order of precedence, so the user's own copy of an
 * entry hides a system-wide one with the same ID. Exec text is decoded in three stages that must
 * stay in order: value escapes while reading the file, then quotes and spaces into arguments, then
 * the percent codes in each argument. Splitting before expanding keeps a path with spaces in one
 * argument. Failures are reported as an empty optional or an empty string.
 */
#include "KTDesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace
{

// Undoes the escapes of a string value in one pass, so an escaped backslash followed by "n" stays
// a backslash and an "n" and does not become a line break. For an unlisted escape only the
// backslash goes, and a lone backslash at the end is kept.
QString unescapeValue(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            switch (next.unicode()) {
            case 's':
                result += u' ';
                break;
            case 'n':
                result += u'\n';
                break;
            case 't':
                result += u'\t';
                break;
            case 'r':
                result += u'\r';
                break;
            default:
                result += next;
                break;
            }
        } else {
            result += value[i];
        }
    }
    return result;
}

} // namespace

// Gives nothing when the file cannot be opened or has no "[Desktop Entry]" group. Absent keys
// leave the fields at their defaults, so callers cannot assume that Exec or Name is filled in.
// When a key is repeated, the last one wins.
std::optional<KTDesktopEntry> KTDesktopEntry::read(const QString &path, const QString &desktopFileID)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    KTDesktopEntry entry;
    entry.path = QFileInfo(path).absoluteFilePath();
    entry.desktopFileID = desktopFileID.isEmpty() ? QFileInfo(path).fileName() : desktopFileID;
    // inEntry follows the current group, while sawEntry remembers that the right one occurred at
    // all. Other groups, such as those for extra actions, may have their own Name and Exec, which
    // would overwrite the main ones if they were read.
    bool inEntry = false;
    bool sawEntry = false;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]"_s;
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        // The key must match exactly, so a translated "Name[de]" is ignored and the plain Name is
        // used.
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == u"Name"_s)
            entry.name = unescapeValue(value);
        else if (key == u"Icon"_s)
            entry.icon = unescapeValue(value);
        else if (key == u"Exec"_s)
            entry.exec = unescapeValue(value);
        else if (key == u"MimeType"_s)
            entry.mimeTypes = unescapeValue(value).split(u';', Qt::SkipEmptyParts);
        else if (key == u"Hidden"_s)
            entry.hidden = value == u"true"_s;
        else if (key == u"X-GNOME-Autostart-enabled"_s)
            entry.gnomeAutostartEnabled = value != u"false"_s;
    }
    if (!sawEntry)
        return std::nullopt;
    return entry;
}

QStringList KTDesktopEntry::applicationFolders()
{
    // The user's data folder comes first and the system folders follow in their listed order;
    // all() and find() both take the first match. An empty variable counts as unset.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + u"/.local/share"_s;
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_s;
    QStringList folders {dataHome + u"/applications"_s};
    const QStringList dirs = dataDirs.split(u':', Qt::SkipEmptyParts);
    for (const QString &dir : dirs)
        folders << dir + u"/applications"_s;
    return folders;
}

// Lists one entry per ID, from the first folder that has it. Hidden entries are included, with
// their flag set, and are left for the caller to judge.
QList<KTDesktopEntry> KTDesktopEntry::all()
{
    QList<KTDesktopEntry> entries;
    QSet<QString> seen;
    const QStringList folders = applicationFolders();
    for (const QString &folder : folders) {
        QStringList relativePaths;
        QDirIterator it(folder, {u"*.desktop"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            relativePaths << QDir(folder).relativeFilePath(it.next());
        // The directory iterator promises no order, so sorting makes the result repeatable. It
        // also settles a clash within a folder: "-" sorts before "/", so "kde-app.desktop" wins
        // over "kde/app.desktop", as it does in find().
        relativePaths.sort();
        for (const QString &relative : std::as_const(relativePaths)) {
            // Subfolders are part of the ID: "kde/app.desktop" is "kde-app.desktop".
            const QString id = QString(relative).replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            // Marked before reading, so a file that cannot be read still hides the same ID in
            // later folders.
            seen.insert(id);
            if (auto entry = read(QDir(folder).filePath(relative), id))
                entries << *entry;
        }
    }
    return entries;
}

std::optional<KTDesktopEntry> KTDesktopEntry::find(const QString &desktopFileID)
{
    // An ID is a file name with its folders folded into dashes, so one with a slash is a path and
    // is refused.
    if (desktopFileID.isEmpty() || desktopFileID.contains(u'/') || !desktopFileID.endsWith(u".desktop"_s))
        return std::nullopt;
    const QStringList folders = applicationFolders();
    for (const QString &folder : folders) {
        // The ID's dashes may stand for subfolders; try the plain file first, then each split.
        QString candidate = desktopFileID;
        // The first file that exists decides the result, even if read() then gives nothing; later
        // folders are not tried.
        if (QFileInfo(QDir(folder).filePath(candidate)).isFile())
            return read(QDir(folder).filePath(candidate), desktopFileID);
        // For "kde-my-app.desktop" this tries "kde/my-app.desktop" and then "kde-my/app.desktop".
        for (qsizetype i = 0; i < candidate.size(); ++i) {
            if (candidate[i] != u'-')
                continue;
            QString split = candidate;
            split[i] = u'/';
            if (QFileInfo(QDir(folder).filePath(split)).isFile())
                return read(QDir(folder).filePath(split), desktopFileID);
        }
    }
    return std::nullopt;
}

// Splits Exec at spaces and tabs outside double quotes. Quotes may begin inside a word, so a"b c"d
// becomes the single argument "ab cd". Percent codes are left as they are for commandForOpening().
// A quote that is never closed makes the whole line unusable and gives nothing.
std::optional<QStringList> KTDesktopEntry::execArguments() const
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Records that a quote was opened, so that an empty pair of quotes still yields an empty
    // argument, whereas a run of spaces yields none.
    bool hasArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            // Within quotes a backslash escapes only a double quote, backtick, dollar sign or
            // backslash; before anything else it stays. The value escapes were already removed in
            // read(), so a quoted dollar sign written with two backslashes in the file arrives
            // here with one.
            if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
            hasArgument = true;
        } else if (c == u' ' || c == u'\t') {
            if (hasArgument || !current.isEmpty())
                arguments << current;
            current.clear();
            hasArgument = false;
        } else {
            current += c;
        }
    }
    if (inQuotes)
        return std::nullopt;
    // The last argument has no space after it to end it, so it is added here.
    if (hasArgument || !current.isEmpty())
        arguments << current;
    return arguments;
}

// Builds the program and its arguments as a list, with no shell involved. Gives nothing if Exec is
// empty, badly quoted or expands to no arguments. The single-URL codes use only the first URL, so
// the caller has to run the command again for the others.
std::optional<QStringList> KTDesktopEntry::commandForOpening(const QList<QUrl> &urls) const
{
    const std::optional<QStringList> arguments = execArguments();
    if (!arguments || arguments->isEmpty())
        return std::nullopt;
    const auto localPath = [](const QUrl &url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); };
    QStringList command;
    for (const QString &argument : *arguments) {
        // These two stand for a whole list and are handled only as complete arguments: "viewer %U"
        // gives three items for two URLs and just "viewer" for none.
        if (argument == u"%F"_s || argument == u"%U"_s) {
            for (const QUrl &url : urls)
                command << (argument == u"%F"_s ? localPath(url) : url.toString(QUrl::FullyEncoded));
            continue;
        }
        // Adds two separate arguments, or none when the entry has no icon.
        if (argument == u"%i"_s) {
            if (!icon.isEmpty())
                command << u"--icon"_s << icon;
            continue;
        }
        QString expanded;
        bool dropped = false;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            // A percent sign at the very end has no code after it and is kept as it is.
            if (argument[i] != u'%' || i + 1 >= argument.size()) {
                expanded += argument[i];
                continue;
            }
            const QChar code = argument[++i];
            switch (code.unicode()) {
            case '%':
                expanded += u'%';
                break;
            case 'f':
                if (urls.isEmpty())
                    dropped = true;
                else
                    expanded += localPath(urls.first());
                break;
            case 'u':
                if (urls.isEmpty())
                    dropped = true;
                else
                    expanded += urls.first().toString(QUrl::FullyEncoded);
                break;
            case 'c':
                expanded += name;
                break;
            case 'k':
                expanded += path;
                break;
            default:
                // Deprecated and unknown codes expand to nothing.
                break;
            }
        }
        // Without a URL a bare "%f" disappears, but "--file=%f" stays as "--file=". An argument
        // that was empty from the start is kept, since nothing was dropped from it.
        if (!(dropped && expanded.isEmpty()))
            command << expanded;
    }
    if (command.isEmpty())
        return std::nullopt;
    return command;
}

// Resolves the first Exec argument to a real file. A bare name is looked up in PATH, and links are
// followed so that the result can be compared with the executables found under /proc. Empty when
// Exec cannot be split or the file does not exist, so callers must check before comparing.
QString KTDesktopEntry::executablePath() const
{
    const std::optional<QStringList> arguments = execArguments();
    if (!arguments || arguments->isEmpty())
        return {};
    QString program = arguments->first();
    if (!program.contains(u'/'))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return {};
    const QString canonical = QFileInfo(program).canonicalFilePath();
    return canonical;
}
