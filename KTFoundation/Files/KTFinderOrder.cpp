#include <KTFoundation/Files/KTFilePath_p.h>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QDir>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace ktfiles
{

namespace
{

// One collator per thread: ICU collators are not safe to share while comparing.
icu::Collator *finderCollator()
{
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale maps to en_US_POSIX, whose collation sorts upper case before lower case byte-wise;
        // file browsers there still sort as in the root locale.
        icu::Locale locale = icu::Locale::getDefault();
        if (qstrcmp(locale.getVariant(), "POSIX") == 0)
            locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        // Secondary strength ignores letter case but keeps accents apart; numeric collation puts
        // "Puzzle 2" before "Puzzle 10", as file browsers do.
        made->setStrength(icu::Collator::SECONDARY);
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    return collator.get();
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

} // namespace

void sortInFinderOrder(QStringList &names)
{
    icu::Collator *collator = finderCollator();
    std::stable_sort(names.begin(), names.end(), [collator](const QString &a, const QString &b) {
        if (collator) {
            UErrorCode status = U_ZERO_ERROR;
            const UCollationResult result = collator->compare(toIcu(a), toIcu(b), status);
            if (U_SUCCESS(status) && result != UCOL_EQUAL)
                return result == UCOL_LESS;
        }
        // Names equal to the collator (differing only in case) still get one fixed order.
        return a < b;
    });
}

std::optional<QStringList> namesInFolder(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    std::error_code ec;
    std::filesystem::directory_iterator it(toFsPath(folder), ec);
    if (ec)
        return std::nullopt;
    QStringList names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return std::nullopt;
        names.append(fromFsPath(it->path().filename()));
    }
    if (ec)
        return std::nullopt;
    return names;
}

bool itemExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace ktfiles
