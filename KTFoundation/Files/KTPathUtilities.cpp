/*
 * Builds and splits path texts, looks up the home and trash folders, resolves links and reads text
 * files. Two helpers, withoutTrailingSeparators and appendComponent, keep separators single, and
 * the appending and replacing functions are built on them as pure text work. The remaining
 * functions consult the file system, the environment or the user database on each call and keep no
 * state. Failures come back as an empty optional, an empty string or the unchanged input rather
 * than as an error value.
 */
#include <KTFoundation/Files/KTPathUtilities.h>

#include <KTFoundation/Files/KTFilePath_p.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

QString withoutTrailingSeparators(QString path)
{
    // The length test leaves a lone "/" intact, so the root never turns into an empty path.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString appendComponent(const QString &path, const QString &component)
{
    QString tail = component;
    // Separators are stripped on both sides of the seam: "/a/" with "/b/" gives "/a/b".
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    tail = withoutTrailingSeparators(tail);
    if (tail.isEmpty() || tail == u"/"_s)
        return withoutTrailingSeparators(path);
    // Without this, a component appended to an empty path would become absolute: "b" must not turn
    // into "/b".
    if (path.isEmpty())
        return tail;
    const QString head = withoutTrailingSeparators(path);
    return head == u"/"_s ? QString(head + tail) : QString(head % u'/' % tail);
}

} // namespace

QString ktPathForNonexistentFileWithBasePath(const QString &basePath)
{
    // Only existence is tested; nothing is created here to hold the name.
    if (!ktfiles::itemExists(basePath))
        return basePath;
    const QString base = withoutTrailingSeparators(basePath);
    const qsizetype slash = base.lastIndexOf(u'/');
    // The slash stays in the folder part so that the pieces can simply be concatenated:
    // "/a/Puzzle.puz" splits into "/a/", "Puzzle" and "puz", and the first candidate is "/a/Puzzle
    // 2.puz". Only the last dot splits, so "x.tar.gz" leads to "x.tar 2.gz".
    const QString folder = slash < 0 ? QString() : base.left(slash + 1);
    const QString name = base.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    for (qint64 counter = 2;; ++counter) {
        QString candidate = folder % stem % u' ' % QString::number(counter);
        if (!extension.isEmpty())
            candidate += u'.' + extension;
        if (!ktfiles::itemExists(candidate))
            return candidate;
    }
}

std::optional<QString> ktPathToNativeHomeDirectory()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no size, hence the fallback.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    // ERANGE means the buffer was too small. It is doubled until it reaches at least 1 MiB; from
    // 16384 bytes that takes six steps.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // A user without an entry leaves found null even when the call itself reports success.
    if (!found || !found->pw_dir || !*found->pw_dir)
        return std::nullopt;
    // pw_dir points into the local buffer, so the text is copied into a QString before returning.
    return QFile::decodeName(found->pw_dir);
}

std::optional<QString> pathToNativeHomeDirectory()
{
    return ktPathToNativeHomeDirectory();
}

QString KTPathToUserTrashFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The freedesktop base directory rules say to ignore a relative value, so it is treated like
    // an unset one.
    if (dataHome.isEmpty() || !dataHome.startsWith(u'/')) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        dataHome = home + u"/.local/share"_s;
    }
    return appendComponent(dataHome, u"Trash"_s);
}

std::optional<QUrl> ktParentFileURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // Cleaning first makes ".." count: "/a/b/../c/" becomes "/a/c", whose parent is "/a".
    const QString path = withoutTrailingSeparators(QDir::cleanPath(url.toLocalFile()));
    if (!path.startsWith(u'/') || path == u"/"_s)
        return std::nullopt;
    const qsizetype slash = path.lastIndexOf(u'/');
    // For "/a" the slash is at 0 and left(0) would be empty, so the root is named explicitly.
    return QUrl::fromLocalFile(slash == 0 ? u"/"_s : path.left(slash));
}

QString ktTargetPathFromAliasFile(const QString &path)
{
    struct stat st;
    // lstat looks at the link itself; stat would follow it and never report a link.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::canonical(ktfiles::toFsPath(path), ec);
    // A dangling or circular link ends here; the error_code overload reports it without throwing.
    if (ec)
        return path;
    return QDir::cleanPath(ktfiles::fromFsPath(resolved));
}

QString ktStringByAppendingPathComponents(const QString &path, const QStringList &components)
{
    QString result = path;
    for (const QString &component : components)
        result = appendComponent(result, component);
    return result;
}

QString stringByAppendingPathComponents(const QString &path, const QStringList &components)
{
    return ktStringByAppendingPathComponents(path, components);
}

QString ktStringByReplacingLastPathComponent(const QString &path, const QString &name)
{
    const QString trimmed = withoutTrailingSeparators(path);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    // "/a/b" gives the folder "/a", "/b" gives "/", and a bare "b" gives an empty folder, so the
    // result is then just the new name.
    const QString folder = slash < 0 ? QString() : (slash == 0 ? u"/"_s : trimmed.left(slash));
    return appendComponent(folder, name);
}

std::optional<QString> ktStringWithUTF8ContentsOfFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the data an error instead of input awaiting
    // more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object and converting it to QString does the work, so the type must
    // be spelled out and hasError() asked afterwards.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
