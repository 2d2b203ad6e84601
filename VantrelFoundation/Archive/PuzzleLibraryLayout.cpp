/*
 * Decides where the library lives on disk, what its puzzle files are called and how a file is
 * replaced there. Names are built in two steps: a FileNamer fixes locale, zone, prefix and
 * extension once, then turns each date into a name. recordFirstStandardFilenameDate() stores a
 * date per source in the user defaults, and mayUseLocalDateFormat() reads it to tell whether an
 * older, locale-dependent name is possible.
 */
#include "PuzzleLibraryLayout.h"

#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Dates/KTCalendarDate.h>
#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Files/AtomicFile.h>

#include <QDir>

using namespace Qt::StringLiterals;

QUrl PuzzleLibraryLayout::defaultLibraryFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is treated as unset, as the XDG base directory specification asks.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + u"/.local/share"_s;
    return QUrl::fromLocalFile(QDir::cleanPath(dataHome + u"/Vantrel/Puzzles"_s));
}

QString PuzzleLibraryLayout::userTimeLocale()
{
    // The first variable that is not empty decides, even if it is "C": with LC_ALL=C and
    // LANG=de_DE.UTF-8 the result is empty, not "de_DE".
    for (const char *variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        QString value = qEnvironmentVariable(variable);
        if (value.isEmpty())
            continue;
        // Cutting comes before the comparison so that "C.UTF-8" counts as "C"; "de_DE@euro"
        // becomes "de_DE".
        value = value.section(u'.', 0, 0).section(u'@', 0, 0);
        if (value == u"C"_s || value == u"POSIX"_s)
            return QString();
        return value;
    }
    return QString();
}

QString PuzzleLibraryLayout::safePathComponent(const QString &name)
{
    if (name.isEmpty())
        return u"Untitled Source"_s;
    QString component = name;
    component.replace(u'/', QChar(0x2215));
    component.replace(QChar(0), QChar(0xFFFD));
    // Just these two names have a special meaning in a path; "..." or ".hidden" stays as it is.
    if (component == u"."_s || component == u".."_s)
        component.replace(u'.', QChar(0x2024));
    return component;
}

QString PuzzleLibraryLayout::fileExtension(CrosswordFormat format)
{
    switch (format.value()) {
    case CrosswordFormat::acrossLite:
        return u"puz"_s;
    case CrosswordFormat::nytJSON:
        return u"nytjson"_s;
    case CrosswordFormat::uclickXML:
        return u"uclickxml"_s;
    case CrosswordFormat::unknown:
        return u"txt"_s;
    case CrosswordFormat::vantrel:
        break;
    }
    return u"vantrel"_s;
}

QString PuzzleLibraryLayout::puzzleFileName(const PuzzleSource &source, platform::Date date, CrosswordFormat format, const QString &dateFormat)
{
    return FileNamer(source, format, dateFormat).fileName(date);
}

PuzzleLibraryLayout::FileNamer::FileNamer(const PuzzleSource &source, CrosswordFormat format, const QString &dateFormat)
    : m_extension(fileExtension(format))
    , m_userPuzzle(source.uniqueIdentifier() == PuzzleSource::unsortedPuzzleSourceUniqueID)
{
    m_formatter.setLocale(userTimeLocale());
    m_formatter.setTimeZone(source.publicationTimeZone());
    // The user's own puzzles ignore dateFormat and take the locale's styles. Both prefixes leave a
    // parenthesis open, which fileName() closes.
    if (!m_userPuzzle) {
        m_formatter.setDateFormat(dateFormat);
        m_prefix = safePathComponent(source.sourceName()) + u" ("_s;
    } else {
        m_formatter.setDateStyle(platform::DateFormatter::Style::Short);
        m_formatter.setTimeStyle(platform::DateFormatter::Style::Medium);
        m_prefix = userPuzzleFileNamePrefix;
    }
}

QString PuzzleLibraryLayout::FileNamer::fileName(platform::Date date) const
{
    QString text = m_formatter.stringFromDate(date);
    // Slashes from the pattern would split the name into folders: with "M/d/yy", 7 March 2024 of a
    // source "Daily" gives "Daily (3-7-24).vantrel".
    text.replace(u'/', u'-');
    if (m_userPuzzle)
        text.replace(u':', u'-');
    return m_prefix + text + u")."_s + m_extension;
}

void PuzzleLibraryLayout::recordFirstStandardFilenameDate(const PuzzleSource &source)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString key = firstStandardFilenameDateKeyPrefix + source.uniqueIdentifier();
    // A later filing leaves the stored date alone, since mayUseLocalDateFormat() needs the first
    // one.
    if (!defaults.objectForKey(key).isValid())
        defaults.setValue(key, QVariant::fromValue(platform::Date::now()));
}

std::optional<QString> PuzzleLibraryLayout::localShortDateFormat()
{
    platform::DateFormatter formatter;
    formatter.setLocale(userTimeLocale());
    formatter.setDateStyle(platform::DateFormatter::Style::Short);
    formatter.setTimeStyle(platform::DateFormatter::Style::None);
    const QString pattern = formatter.dateFormat();
    if (pattern.isEmpty() || pattern == standardDateFormat)
        return std::nullopt;
    return pattern;
}

bool PuzzleLibraryLayout::mayUseLocalDateFormat(platform::Date date, const PuzzleSource &source)
{
    const std::optional<platform::Date> first = platform::UserDefaults::standard().dateForKey(firstStandardFilenameDateKeyPrefix + source.uniqueIdentifier());
    if (!first)
        return true;
    // Whole days are compared, so the day of the first filing still counts: if that is day 100,
    // dates on day 100 or earlier give true and day 101 gives false.
    return ktCompatibleDayOfCommonEra(*first) >= ktCompatibleDayOfCommonEra(date);
}

std::optional<QUrl> PuzzleLibraryLayout::urlInside(const QUrl &folder, const QStringList &components)
{
    if (!folder.isLocalFile())
        return std::nullopt;
    const QString base = QDir::cleanPath(folder.toLocalFile());
    QString path = base;
    for (const QString &component : components) {
        if (component.isEmpty() || component == u"."_s || component == u".."_s || component.contains(u'/') || component.contains(QChar(0)))
            return std::nullopt;
        path += u'/' + component;
    }
    const QString cleaned = QDir::cleanPath(path);
    // The slash after base keeps a sibling out: "/lib/Daily2" starts with "/lib/Daily" but not
    // with "/lib/Daily/". With no components the folder itself is a valid result.
    if (!cleaned.startsWith(base + u'/') && !(components.isEmpty() && cleaned == base))
        return std::nullopt;
    return QUrl::fromLocalFile(cleaned);
}

std::optional<platform::Error> PuzzleLibraryLayout::writeLibraryFile(const QUrl &url, const QByteArray &bytes)
{
    const QString path = url.toLocalFile();
    if (auto injected = LibraryFiles::injectedWriteFailure(path))
        return injected;
    std::optional<QVariant> creationDate;
    // Read before the write, because the rename puts a new file in the old one's place and the old
    // date would be lost.
    if (const auto attributes = ktSimpleAttributesDictionaryAtPath(path); attributes && attributes->contains(KTFileCreationDateAttribute))
        creationDate = attributes->value(KTFileCreationDateAttribute);
    if (auto error = platform::writeFileAtomically(path.toStdString(), bytes))
        return error;
    // The new bytes are already in place here, so a date that cannot be restored is logged and the
    // write still counts as a success.
    if (creationDate && !ktSimpleChangeAttributes({{KTFileCreationDateAttribute, *creationDate}}, path))
        qCWarning(lcVantrelFoundation) << "could not keep the creation date of" << path;
    return std::nullopt;
}
