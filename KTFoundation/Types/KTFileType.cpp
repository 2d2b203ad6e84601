/*
 * Keeps one process-wide table of file types, seeded with built-in records and extended at run
 * time, and answers lookups by identifier, extension or MIME type. A lookup searches the table
 * first and turns to Qt's MIME database only when no record fits. An extension missing from the
 * table is turned into MIME names, which go through the MIME lookup and so can still lead back to
 * a table record. The table is guarded by a mutex that is not recursive, so a lookup must release
 * it before calling another public function.
 */
#include <KTFoundation/Types/KTFileType.h>

#include <QMimeDatabase>

#include <mutex>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

const QString FreedesktopPrefix = u"org.freedesktop.mime."_s;

// Each row gives identifier, MIME types, extensions and direct parents, in the order of the
// struct's fields. Row order matters, because searches by extension or MIME type return the first
// match. Parents are looked up by name when a question is asked, so a row may name a parent listed
// after it.
std::vector<KTFileType> builtInTypes()
{
    const QString data = KTFileType::DataIdentifier;
    return {
        {KTFileType::ItemIdentifier, {}, {}, {}},
        {data, {u"application/octet-stream"_s}, {}, {KTFileType::ItemIdentifier}},
        {u"public.content"_s, {}, {}, {}},
        {u"public.directory"_s, {}, {}, {KTFileType::ItemIdentifier}},
        {KTFileType::FolderIdentifier, {u"inode/directory"_s}, {}, {u"public.directory"_s}},
        {KTFileType::PackageIdentifier, {}, {}, {u"public.directory"_s}},
        {u"com.apple.bundle"_s, {}, {u"bundle"_s}, {u"public.directory"_s}},
        {u"com.apple.application-bundle"_s, {}, {u"app"_s}, {KTFileType::PackageIdentifier, u"com.apple.bundle"_s}},
        {u"com.apple.framework"_s, {}, {u"framework"_s}, {u"com.apple.bundle"_s}},
        {u"com.apple.plugin"_s, {}, {u"plugin"_s}, {KTFileType::PackageIdentifier, u"com.apple.bundle"_s}},
        {u"com.apple.application-and-system-extension"_s, {}, {u"appex"_s}, {KTFileType::PackageIdentifier, u"com.apple.bundle"_s}},
        {KTFileType::SymbolicLinkIdentifier, {u"inode/symlink"_s}, {}, {KTFileType::ItemIdentifier}},
        {u"public.text"_s, {}, {}, {data, u"public.content"_s}},
        {u"public.plain-text"_s, {u"text/plain"_s}, {u"txt"_s, u"text"_s}, {u"public.text"_s}},
        {u"public.json"_s, {u"application/json"_s}, {u"json"_s}, {u"public.text"_s}},
        {u"public.xml"_s, {u"application/xml"_s, u"text/xml"_s}, {u"xml"_s}, {u"public.text"_s}},
        {u"public.html"_s, {u"text/html"_s}, {u"html"_s, u"htm"_s}, {u"public.text"_s}},
        {u"public.comma-separated-values-text"_s, {u"text/csv"_s}, {u"csv"_s}, {u"public.text"_s}},
        {u"public.rtf"_s, {u"text/rtf"_s, u"application/rtf"_s}, {u"rtf"_s}, {u"public.text"_s}},
        {u"com.apple.property-list"_s, {u"application/x-plist"_s}, {u"plist"_s}, {data}},
        {u"public.image"_s, {}, {}, {data, u"public.content"_s}},
        {u"public.png"_s, {u"image/png"_s}, {u"png"_s}, {u"public.image"_s}},
        {u"public.jpeg"_s, {u"image/jpeg"_s, u"image/jpg"_s}, {u"jpeg"_s, u"jpg"_s, u"jpe"_s}, {u"public.image"_s}},
        {u"com.compuserve.gif"_s, {u"image/gif"_s}, {u"gif"_s}, {u"public.image"_s}},
        {u"public.tiff"_s, {u"image/tiff"_s}, {u"tiff"_s, u"tif"_s}, {u"public.image"_s}},
        {u"com.microsoft.bmp"_s, {u"image/bmp"_s, u"image/x-bmp"_s}, {u"bmp"_s}, {u"public.image"_s}},
        {u"public.jpeg-2000"_s, {u"image/jp2"_s}, {u"jp2"_s}, {u"public.image"_s}},
        {u"public.svg-image"_s, {u"image/svg+xml"_s}, {u"svg"_s}, {u"public.image"_s, u"public.xml"_s}},
        {u"com.microsoft.ico"_s, {u"image/vnd.microsoft.icon"_s, u"image/x-icon"_s}, {u"ico"_s}, {u"public.image"_s}},
        {u"org.webmproject.webp"_s, {u"image/webp"_s}, {u"webp"_s}, {u"public.image"_s}},
        {u"com.adobe.pdf"_s, {u"application/pdf"_s}, {u"pdf"_s}, {data, u"public.content"_s}},
        {u"public.archive"_s, {}, {}, {data}},
        {u"public.zip-archive"_s, {u"application/zip"_s}, {u"zip"_s}, {u"public.archive"_s}},
        {u"org.gnu.gnu-zip-archive"_s, {u"application/gzip"_s, u"application/x-gzip"_s}, {u"gz"_s, u"gzip"_s}, {u"public.archive"_s}},
        // The application's puzzle files; kept in step with Resources/vantrel-puzzle-types.xml.
        {u"com.fenwary.vantrel.puzzle"_s, {u"application/x-vantrel-puzzle"_s}, {u"vantrel"_s}, {u"public.json"_s}},
        {u"com.fenwary.vantrel.acrosslite"_s, {u"application/x-across-lite-puzzle"_s}, {u"puz"_s}, {data, u"public.content"_s}},
        {u"com.fenwary.vantrel.nytjson"_s, {u"application/x-vantrel-nytjson"_s}, {u"nytjson"_s}, {u"public.json"_s}},
        {u"com.fenwary.vantrel.uclickxml"_s, {u"application/x-vantrel-uclickxml"_s}, {u"uclickxml"_s}, {u"public.xml"_s}},
    };
}

// The mutex must be held while types is read or changed; the member functions do not lock it
// themselves.
struct Registry
{
    std::mutex mutex;
    std::vector<KTFileType> types = builtInTypes();

    // The pointer refers into the vector, so it is good only while the lock is held: a later
    // registration may replace the record or move the storage.
    const KTFileType *find(const QString &identifier) const
    {
        for (const KTFileType &type : types) {
            if (type.identifier == identifier)
                return &type;
        }
        return nullptr;
    }

    // Depth-first walk up the parents; the caller passes an empty seen set and holds the lock. For
    // "public.svg-image" against "public.text", the "public.image" branch ends without a match,
    // then "public.xml" leads to "public.text" and the answer is true.
    bool conformsLocked(const QString &identifier, const QString &other, std::set<QString> &seen) const
    {
        if (identifier == other)
            return true;
        // Stops endless recursion if registered types name each other as parents. It also saves
        // work where two parents share an ancestor: a second visit cannot succeed, since a
        // successful first one would have ended the walk.
        if (!seen.insert(identifier).second)
            return false;
        if (const KTFileType *type = find(identifier)) {
            for (const QString &parent : type->conformsTo) {
                if (conformsLocked(parent, other, seen))
                    return true;
            }
            return false;
        }
        // Types of the system's MIME database are plain stored data.
        return identifier.startsWith(FreedesktopPrefix) && conformsLocked(KTFileType::DataIdentifier, other, seen);
    }
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

std::optional<KTFileType> fromMimeDatabase(const QMimeType &mime)
{
    // The database's default type, "application/octet-stream", means nothing specific was
    // recognised, so it yields no type here; the table covers that name with "public.data".
    if (!mime.isValid() || mime.isDefault())
        return std::nullopt;
    QStringList extensions;
    for (const QString &suffix : mime.suffixes())
        extensions.append(suffix);
    // The canonical name comes before the aliases, which makes it the preferred MIME type.
    return KTFileType {FreedesktopPrefix + mime.name(), QStringList {mime.name()} + mime.aliases(), extensions, {KTFileType::DataIdentifier}};
}

} // namespace

std::optional<KTFileType> KTFileType::typeWithIdentifier(const QString &identifier)
{
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        if (const KTFileType *type = r.find(identifier))
            return *type;
    }
    // The rest of the identifier after the prefix is the MIME name to ask for. If that name is an
    // alias, the record returned carries the canonical name in its identifier.
    if (identifier.startsWith(FreedesktopPrefix))
        return fromMimeDatabase(QMimeDatabase().mimeTypeForName(identifier.mid(FreedesktopPrefix.size())));
    return std::nullopt;
}

std::optional<KTFileType> KTFileType::typeWithFilenameExtension(const QString &extension, const QString &conformingTo)
{
    // A slash would turn the made-up file name used below into a path with a different last
    // component.
    if (extension.isEmpty() || extension.contains(u'/'))
        return std::nullopt;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        for (const KTFileType &type : r.types) {
            std::set<QString> seen;
            // An extension match alone is not enough. "app" is in the table, but its parents lead
            // to "public.directory" and "public.item", never to "public.data", so the default
            // conformingTo passes that row over.
            if (type.extensions.contains(extension, Qt::CaseInsensitive) && r.conformsLocked(type.identifier, conformingTo, seen))
                return type;
        }
    }
    // The database matches whole file names, hence the invented stem "file". Its candidates are
    // tried in order, and the first that yields a conforming type wins.
    const QList<QMimeType> candidates = QMimeDatabase().mimeTypesForFileName(u"file."_s + extension);
    for (const QMimeType &mime : candidates) {
        if (auto known = typeWithMIMEType(mime.name(), conformingTo))
            return known;
    }
    return std::nullopt;
}

std::optional<KTFileType> KTFileType::typeWithMIMEType(const QString &mimeType, const QString &conformingTo)
{
    if (mimeType.isEmpty())
        return std::nullopt;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        for (const KTFileType &type : r.types) {
            std::set<QString> seen;
            if (type.mimeTypes.contains(mimeType, Qt::CaseInsensitive) && r.conformsLocked(type.identifier, conformingTo, seen))
                return type;
        }
    }
    const QMimeType mime = QMimeDatabase().mimeTypeForName(mimeType);
    if (!mime.isValid() || mime.isDefault())
        return std::nullopt;
    // The second call starts with the canonical name, for which the database returns the same
    // name, so the recursion goes no deeper than that.
    if (mime.name() != mimeType) // an alias: the canonical name may be in the table
        return typeWithMIMEType(mime.name(), conformingTo);
    auto type = fromMimeDatabase(mime);
    // conforms() takes the lock itself, which is why the table search above sits in its own block.
    return type && conforms(type->identifier, conformingTo) ? type : std::nullopt;
}

bool KTFileType::conforms(const QString &identifier, const QString &other)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    std::set<QString> seen;
    return r.conformsLocked(identifier, other, seen);
}

void KTFileType::registerType(const KTFileType &type)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Replacing in place swaps the whole record, without merging, and keeps its position. A new
    // identifier goes to the end, so for an extension shared with an earlier row the earlier one
    // still wins if it conforms.
    for (KTFileType &existing : r.types) {
        if (existing.identifier == type.identifier) {
            existing = type;
            return;
        }
    }
    r.types.push_back(type);
}
