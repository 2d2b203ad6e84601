/*
 * Records a file or folder as a small binary property list and finds it again later, even after a
 * move nearby. bookmarkDataForURL stores the path with the item's identity: device, inode, type
 * and, where known, birth time. URLWithResolutionOptions parses that data, tries the old path
 * first, and lets relocate search around it only when nothing is there. A result that differs from
 * the record is stale and makes the bookmark rewrite its own data, so resolving can change the
 * object.
 */
#include <KTFoundation/Bookmarks/KTBookmark.h>

#include <KTFoundation/Files/KTFilePath_p.h>
#include <KTFoundation/Files/KTFolderListing.h>
#include <KTFoundation/Files/KTPathUtilities.h>
#include <KTFoundation/Logging.h>
#include <KTFoundation/Strings/KTStringSearch.h>

#include <Platform/Core/PropertyList/PropertyList.h>

#include <QDir>

#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;

namespace
{

const QString FormatKey = u"KTBookmarkFormat"_s;
const QString PathKey = u"path"_s;
const QString DeviceKey = u"device"_s;
const QString InodeKey = u"inode"_s;
const QString CreationOptionsKey = u"creationOptions"_s;
const QString TypeKey = u"type"_s;
const QString BirthKey = u"birth"_s;
constexpr qint64 FormatVersion = 1;
// How far a resolution searches for a moved file: the entries it may look at, and how many folders above
// the old location it searches (so a file that is gone costs a bounded, small walk).
constexpr int SearchBudget = 5000;
// Only folders that were really searched count. For a file lost from /a/b/c/d these are d, c and
// b; if d is gone as well, they are c, b and a.
constexpr int SearchLevels = 3;

// What parse() reads out of the data. A type of 0 or an unset birth means that it was not
// recorded, and isRecordedItem then skips that comparison.
struct Reference
{
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    quint32 type = 0;
    // Nanoseconds since 1970 of the item's birth, where the file system records it; inode numbers are
    // reused as soon as a file is deleted, so the birth time tells a new file from the one recorded.
    std::optional<qint64> birth;
};

// What the file system says about an item now, to be held against a Reference.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    quint32 type = 0;
    std::optional<qint64> birth;
};

std::optional<Identity> identityOf(const QString &path)
{
    struct statx sx;
    // A symbolic link is described itself, not its target, so a bookmark to a link follows the
    // link. Any failure, such as a missing item or a folder without access, gives nothing.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    // makedev packs the two halves into the form of st_dev, which relocate compares with the
    // recorded device.
    Identity identity {quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)), quint64(sx.stx_ino), quint32(sx.stx_mode & S_IFMT), std::nullopt};
    // The birth time was asked for, but a file system may not supply it; the returned mask tells.
    // 1700000000 s and 5 ns become 1700000000000000005.
    if (sx.stx_mask & STATX_BTIME)
        identity.birth = qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    return identity;
}

// Device and inode must match; type and birth can only rule an item out. If inode 42 was recorded
// with birth 100 and now belongs to a file with birth 200, the number was reused and the answer is
// false.
bool isRecordedItem(const Identity &identity, const Reference &reference)
{
    if (identity.device != reference.device || identity.inode != reference.inode)
        return false;
    if (reference.type && identity.type != reference.type)
        return false;
    return !reference.birth || !identity.birth || *reference.birth == *identity.birth;
}

std::optional<Reference> parse(const std::optional<QByteArray> &data)
{
    if (!data || data->isEmpty())
        return std::nullopt;
    const auto value = platform::PropertyList::fromData(*data);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value->toMap();
    // A missing key reads as 0, so a property list of some other origin is refused here as well.
    if (map.value(FormatKey).toLongLong() != FormatVersion)
        return std::nullopt;
    // The numbers were stored as signed 64-bit values; the casts restore the unsigned ones bit for
    // bit.
    Reference reference {map.value(PathKey).toString(), quint64(map.value(DeviceKey).toLongLong()), quint64(map.value(InodeKey).toLongLong()),
        quint32(map.value(TypeKey).toLongLong()), std::nullopt};
    // Asking contains() first keeps a missing birth unset, where value() would make it 0 and match
    // no real file.
    if (map.contains(BirthKey))
        reference.birth = map.value(BirthKey).toLongLong();
    // relocate climbs the path slash by slash, and a relative path would depend on the current
    // folder.
    if (!reference.path.startsWith(u'/'))
        return std::nullopt;
    return reference;
}

// Uses lstat, so a symbolic link standing in for a parent folder does not pass relocate's folder
// test.
std::optional<struct stat> statOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// Looks for the item with the recorded identity below the nearest existing folder of its old path and then
// below each parent in turn, skipping trees already searched and never leaving the item's device.
std::optional<QString> relocate(const Reference &reference)
{
    QString folder = QDir::cleanPath(reference.path);
    QString searched;
    int budget = SearchBudget;
    int levels = 0;
    while (budget > 0 && levels < SearchLevels && folder != u"/"_s && !folder.isEmpty()) {
        // Cuts the last component: "/a/b/c" has its last slash at 4 and becomes "/a/b". For "/a"
        // the slash is at 0, and the minimum of 1 keeps the root as "/".
        folder = folder.left(std::max<qsizetype>(1, folder.lastIndexOf(u'/')));
        const auto folderStat = statOf(folder);
        // A missing or foreign parent is passed over without using up a level. The loop still
        // ends, because the path gets shorter each time.
        if (!folderStat || !S_ISDIR(folderStat->st_mode) || folderStat->st_dev != reference.device)
            continue;
        ++levels;
        // The queue makes the walk breadth-first, so items near the old place are met before
        // deeper ones.
        std::deque<QString> queue {folder};
        while (!queue.empty() && budget > 0) {
            const QString current = queue.front();
            queue.pop_front();
            const auto names = ktfiles::namesInFolder(current);
            if (!names)
                continue;
            for (const QString &name : *names) {
                // The budget is shared by all levels. It runs out on the 5000th name, before that
                // one is looked at, so at most 4999 are examined.
                if (--budget <= 0)
                    break;
                const QString child = current == u"/"_s ? QString(u'/' + name) : QString(current % u'/' % name);
                const auto identity = identityOf(child);
                // Inode numbers mean something only within one device, so a mount point is neither
                // compared nor entered.
                if (!identity || identity->device != reference.device)
                    continue;
                // Compared before the folder test, so that a moved folder is found as well as a
                // moved file.
                if (isRecordedItem(*identity, reference))
                    return child;
                // Links have their own type and are not entered, which rules out cycles through
                // them. After /a/b was searched, the walk of /a skips the child /a/b.
                if (identity->type == S_IFDIR && child != searched)
                    queue.push_back(child);
            }
        }
        searched = folder;
    }
    return std::nullopt;
}

} // namespace

// The data is taken unchecked; unusable data shows only when the bookmark is resolved.
KTBookmark::KTBookmark(std::optional<QByteArray> bookmarkData)
    : m_bookmarkData(std::move(bookmarkData))
{
}

std::optional<QByteArray> KTBookmark::bookmarkDataForURL(const QUrl &url, quint64 creationOptions)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // Stores an absolute path, since parse() refuses any other.
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(url.toLocalFile()) ? url.toLocalFile() : QDir::current().absoluteFilePath(url.toLocalFile()));
    const auto identity = identityOf(path);
    // Only an existing item has an identity to record, so there is no bookmark to a file yet to be
    // created.
    if (!identity)
        return std::nullopt;
    // Of the options only the security-scope bit is kept.
    QVariantMap map {{FormatKey, FormatVersion}, {PathKey, path}, {DeviceKey, qint64(identity->device)}, {InodeKey, qint64(identity->inode)},
        {TypeKey, qint64(identity->type)}, {CreationOptionsKey, qint64(creationOptions & CreationWithSecurityScope)}};
    if (identity->birth)
        map.insert(BirthKey, *identity->birth);
    return platform::PropertyList::toData(map, platform::PropertyList::Format::Binary);
}

std::shared_ptr<KTBookmark> KTBookmark::bookmarkWithBookmarkData(const std::optional<QByteArray> &bookmarkData)
{
    return std::make_shared<KTBookmark>(bookmarkData);
}

// Null when the URL is not local or nothing exists there.
std::shared_ptr<KTBookmark> KTBookmark::bookmarkWithURL(const QUrl &url, quint64 creationOptions)
{
    auto data = bookmarkDataForURL(url, creationOptions);
    return data ? std::make_shared<KTBookmark>(std::move(data)) : nullptr;
}

std::shared_ptr<KTBookmark> KTBookmark::bookmarkWithFileSystemPath(const QString &path)
{
    return path.isEmpty() ? nullptr : bookmarkWithURL(QUrl::fromLocalFile(path));
}

std::shared_ptr<KTBookmark> KTBookmark::bookmarkWithAliasData(const QByteArray &)
{
    return std::make_shared<KTBookmark>(std::nullopt);
}

std::optional<QUrl> KTBookmark::URLWithResolutionOptions(quint64 options)
{
    // Resolution here never shows UI or mounts volumes, so the options only decide the refresh below.
    const auto reference = parse(m_bookmarkData);
    std::optional<QString> path;
    bool stale = false;
    if (reference) {
        // Whatever is at the old path wins, even with another identity. A document saved by
        // renaming a new file over the old one therefore keeps its bookmark, which is merely
        // stale.
        if (const auto identity = identityOf(reference->path)) {
            path = reference->path;
            stale = !isRecordedItem(*identity, *reference);
        } else if ((path = relocate(*reference))) {
            stale = true;
        }
    }
    if (!path)
        return std::nullopt;
    const quint64 refreshOptions = (stale && (options & ResolutionWithSecurityScope)) ? quint64(CreationWithSecurityScope) : quint64(0);
    QUrl url = QUrl::fromLocalFile(*path);
    if (stale) {
        // If the item vanishes in between, the old data stays and the URL found is still returned.
        if (auto refreshed = bookmarkDataForURL(url, refreshOptions))
            m_bookmarkData = std::move(refreshed);
    }
    // Replaces the last component by its spelling on disk: a recorded "photo.jpg" listed as
    // "Photo.JPG" gives a URL ending in "Photo.JPG". Folders above it keep their recorded
    // spelling.
    if (m_detectsCaseChange) {
        const QString target = path->mid(path->lastIndexOf(u'/') + 1);
        if (const auto parent = ktParentFileURL(url)) {
            const QString parentPath = parent->toLocalFile();
            if (const auto names = ktSimpleArrayOfFilenamesInFolder(parentPath)) {
                for (const QString &name : *names) {
                    if (ktIsEqualToStringIgnoringCase(name, target))
                        url = QUrl::fromLocalFile(ktStringByAppendingPathComponents(parentPath, {name}));
                }
            }
        }
    }
    return url;
}

std::optional<QString> KTBookmark::fileSystemPath()
{
    const auto url = URL();
    return url ? std::optional(url->toLocalFile()) : std::nullopt;
}

// A bookmark that gives no URL equals nothing, itself included.
bool KTBookmark::isEqual(KTBookmark &other)
{
    const auto mine = URL();
    const auto theirs = other.URL();
    return mine && theirs && *mine == *theirs;
}

// Agrees with isEqual, since both work on the same URL; bookmarks without one share the hash 0.
size_t KTBookmark::hash()
{
    const auto url = URL();
    return url ? size_t(qHash(*url)) : 0;
}

void KTBookmark::encodeWithCoder(KTCoder &coder) const
{
    // Without data no key is written, and fromCoder then returns null for that archive.
    if (m_bookmarkData)
        coder.encodeObject(*m_bookmarkData, CodingDataKey);
}

std::shared_ptr<KTBookmark> KTBookmark::fromCoder(KTCoder &coder)
{
    const auto data = coder.decodeData(CodingDataKey);
    if (!data) {
        qCWarning(lcKTFoundation, "Can't create bookmark from coder: no data found");
        return nullptr;
    }
    return std::make_shared<KTBookmark>(*data);
}

platform::Json KTBookmark::toJson() const
{
    // Absent and empty data give the same JSON.
    return platform::toJson(m_bookmarkData.value_or(QByteArray()));
}

namespace
{

// Archives name the class; its decoder is known as soon as the kit is loaded.
const bool s_registered = [] {
    // Runs during static initialisation, so decoding does not depend on a bookmark having been
    // made first.
    KTCoder::registerClass(KTBookmark::CodingClassName, [](KTCoder &coder) -> KTCodingObject { return KTBookmark::fromCoder(coder); });
    return true;
}();

} // namespace
