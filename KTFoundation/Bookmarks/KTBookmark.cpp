#include <KTFoundation/Bookmarks/KTBookmark.h>

#include <KTFoundation/Files/KTFilePath_p.h>
#include <KTFoundation/Files/KTFolderListing.h>
#include <KTFoundation/Files/KTPathUtilities.h>
#include <KTFoundation/Logging.h>
#include <KTFoundation/Strings/KTStringSearch.h>

#include <Platform/Core/PropertyList/PropertyList.h>

#include <QDir>

#include <deque>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace
{

const QString FormatKey = u"KTBookmarkFormat"_s;
const QString PathKey = u"path"_s;
const QString DeviceKey = u"device"_s;
const QString InodeKey = u"inode"_s;
const QString CreationOptionsKey = u"creationOptions"_s;
constexpr qint64 FormatVersion = 1;
// How many folder entries one resolution may look at while searching for a moved file.
constexpr int SearchBudget = 50000;

struct Reference
{
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
};

std::optional<Reference> parse(const std::optional<QByteArray> &data)
{
    if (!data || data->isEmpty())
        return std::nullopt;
    const auto value = platform::PropertyList::fromData(*data);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value->toMap();
    if (map.value(FormatKey).toLongLong() != FormatVersion)
        return std::nullopt;
    Reference reference {map.value(PathKey).toString(), quint64(map.value(DeviceKey).toLongLong()), quint64(map.value(InodeKey).toLongLong())};
    if (!reference.path.startsWith(u'/'))
        return std::nullopt;
    return reference;
}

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
    while (budget > 0 && folder != u"/"_s && !folder.isEmpty()) {
        folder = folder.left(std::max<qsizetype>(1, folder.lastIndexOf(u'/')));
        const auto folderStat = statOf(folder);
        if (!folderStat || !S_ISDIR(folderStat->st_mode) || folderStat->st_dev != reference.device)
            continue;
        std::deque<QString> queue {folder};
        while (!queue.empty() && budget > 0) {
            const QString current = queue.front();
            queue.pop_front();
            const auto names = ktfiles::namesInFolder(current);
            if (!names)
                continue;
            for (const QString &name : *names) {
                if (--budget <= 0)
                    break;
                const QString child = current == u"/"_s ? QString(u'/' + name) : QString(current % u'/' % name);
                const auto st = statOf(child);
                if (!st || st->st_dev != reference.device)
                    continue;
                if (st->st_ino == reference.inode)
                    return child;
                if (S_ISDIR(st->st_mode) && child != searched)
                    queue.push_back(child);
            }
        }
        searched = folder;
    }
    return std::nullopt;
}

} // namespace

KTBookmark::KTBookmark(std::optional<QByteArray> bookmarkData)
    : m_bookmarkData(std::move(bookmarkData))
{
}

std::optional<QByteArray> KTBookmark::bookmarkDataForURL(const QUrl &url, quint64 creationOptions)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(url.toLocalFile()) ? url.toLocalFile() : QDir::current().absoluteFilePath(url.toLocalFile()));
    const auto st = statOf(path);
    if (!st)
        return std::nullopt;
    const QVariantMap map {{FormatKey, FormatVersion}, {PathKey, path}, {DeviceKey, qint64(st->st_dev)}, {InodeKey, qint64(st->st_ino)},
        {CreationOptionsKey, qint64(creationOptions & CreationWithSecurityScope)}};
    return platform::PropertyList::toData(map, platform::PropertyList::Format::Binary);
}

std::shared_ptr<KTBookmark> KTBookmark::bookmarkWithBookmarkData(const std::optional<QByteArray> &bookmarkData)
{
    return std::make_shared<KTBookmark>(bookmarkData);
}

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
        if (const auto st = statOf(reference->path)) {
            path = reference->path;
            stale = st->st_dev != reference->device || st->st_ino != reference->inode;
        } else if ((path = relocate(*reference))) {
            stale = true;
        }
    }
    if (!path)
        return std::nullopt;
    const quint64 refreshOptions = (stale && (options & ResolutionWithSecurityScope)) ? quint64(CreationWithSecurityScope) : quint64(0);
    QUrl url = QUrl::fromLocalFile(*path);
    if (stale) {
        if (auto refreshed = bookmarkDataForURL(url, refreshOptions))
            m_bookmarkData = std::move(refreshed);
    }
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

bool KTBookmark::isEqual(KTBookmark &other)
{
    const auto mine = URL();
    const auto theirs = other.URL();
    return mine && theirs && *mine == *theirs;
}

size_t KTBookmark::hash()
{
    const auto url = URL();
    return url ? size_t(qHash(*url)) : 0;
}

void KTBookmark::encodeWithCoder(KTCoder &coder) const
{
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
    return platform::toJson(m_bookmarkData.value_or(QByteArray()));
}

namespace
{

// Archives name the class; its decoder is known as soon as the kit is loaded.
const bool s_registered = [] {
    KTCoder::registerClass(KTBookmark::CodingClassName, [](KTCoder &coder) -> KTCodingObject { return KTBookmark::fromCoder(coder); });
    return true;
}();

} // namespace
