#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <Platform/Core/Dates/TimeZone.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

/**
 * One place puzzles come from: its name, a stable unique identifier, the download URL template, the days it
 * publishes on, the format of its data, the time zone its dates are counted in, an optional sign-in page and
 * suspension notice and, for a group source, the identifiers of its members.
 *
 * A source has identity (the aggregator, the source hierarchy and the downloader hold one object through
 * std::shared_ptr) and is copied with copy(). Its property-list dictionary (PuzzleSourceKeys.h) is a stored
 * format. Sources are used from the main thread; nothing here locks.
 *
 * The publication-date operations take and return KTCalendarDate values: dates they return carry a calendar
 * in the source's publication zone, and the caller's date is never changed.
 */
class VANTRELFOUNDATION_EXPORT PuzzleSource
{
public:
    /** Bits of the weekday mask (expectedPuzzleDays). */
    enum Weekday : qint64 {
        Sunday = 0x40,
        Monday = 0x20,
        Tuesday = 0x10,
        Wednesday = 0x08,
        Thursday = 0x04,
        Friday = 0x02,
        Saturday = 0x01,
        EveryDay = 0x7F,
    };

    /** @name Well-known unique identifiers (exact stored values)
     * @{ */
    /** The pseudo-source that files the user's own imported or opened puzzles. */
    static const QString unsortedPuzzleSourceUniqueID;
    /** The maker's sampler source; 37 characters, its first group has nine. */
    static const QString kVantrelSamplerUniqueID;
    static const QString kNewYorkTimesGroupSourceID;
    static const QString kNewYorkTimesUniqueID;
    static const QString kNewYorkTimesMiniUniqueID;
    static const QString kNewYorkTimesMidiUniqueID;
    static const QString kNewYorkTimesSpecialUniqueID;
    static const QString kAVClubGroupSourceID;
    static const QString kAVClubClassicUniqueID;
    static const QString kAVClubPlusUniqueID;
    static const QString kAVClubLilUniqueID;
    static const QString kAVClubCrypticUniqueID;
    static const QString kInkubatorUniqueID;
    static const QString kCrosswordNationUniqueID;
    static const QString kOrluneCrosswordsUniqueID;
    static const QString kOrluneMinisUniqueID;
    /** The New York Times daily, Mini, Midi and Special, in that order (not the group). */
    static const QStringList newYorkTimesSourceIDs;
    /** The AV Club Classic, Plus, Lil and Cryptic, in that order (not the group). */
    static const QStringList avClubSourceIDs;
    /** @} */

    /** The zone a source without one of its own counts its dates in. */
    static const QString defaultPublicationTimeZoneName;

    /** A new active source with a fresh unique identifier (an upper-case UUID) and no image. */
    PuzzleSource(const QString &sourceName, const QString &downloadURLTemplate, qint64 expectedPuzzleDays);
    /** A source read from its property-list dictionary; never refused (see the .cpp for the rules). */
    explicit PuzzleSource(const QVariantMap &dictionary);
    virtual ~PuzzleSource();
    PuzzleSource(const PuzzleSource &) = delete;
    PuzzleSource &operator=(const PuzzleSource &) = delete;

    static std::shared_ptr<PuzzleSource> puzzleSourceWithName(const QString &sourceName, const QString &downloadURLTemplate, qint64 expectedPuzzleDays);
    static std::shared_ptr<PuzzleSource> puzzleSourceWithPropertyListDictionary(const QVariantMap &dictionary);
    /** "PuzzleURLTemplate" when it has a character, else "Reference"; nothing when neither is a string. */
    static std::optional<QString> puzzleURLTemplateFromDictionary(const QVariantMap &dictionary);
    /** True for the formats 0, 1 and 2. */
    static bool currentVantrelVersionCanOpenPuzzleFormat(qint32 format);
    /** True for a group dictionary, or one with a template and a format this version opens. */
    static bool currentVantrelVersionCanUsePuzzleSourceDictionary(const QVariantMap &dictionary);

    /** The dictionary form; keys absent where the value is unset or empty. */
    QVariantMap propertyListDictionaryForPersisting() const;
    /**
     * A new source of the same class with the same properties (its own zone and image name included), but no
     * parent group: the aggregator wires groups again. Subclasses override it and call copyPropertiesTo().
     */
    virtual std::shared_ptr<PuzzleSource> copy() const;
    std::shared_ptr<PuzzleSource> mutableCopy() const { return copy(); }

    const QString &sourceName() const { return m_sourceName; }
    void setSourceName(const QString &name) { m_sourceName = name; }
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    const QString &downloadURLTemplate() const { return m_downloadURLTemplate; }
    void setDownloadURLTemplate(const QString &urlTemplate) { m_downloadURLTemplate = urlTemplate; }
    /** Empty only for a source read from a dictionary without one. */
    const QString &uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    qint64 expectedPuzzleDays() const { return m_expectedPuzzleDays; }
    void setExpectedPuzzleDays(qint64 days) { m_expectedPuzzleDays = days; }
    /** 0 Across Lite, 1 Uclick XML, 2 recognised by content. */
    qint32 puzzleFileFormat() const { return m_puzzleFileFormat; }
    void setPuzzleFileFormat(qint32 format) { m_puzzleFileFormat = format; }
    const std::optional<QString> &configuredDisplayName() const { return m_configuredDisplayName; }
    void setConfiguredDisplayName(const std::optional<QString> &name) { m_configuredDisplayName = name; }
    /** The configured display name when set (even empty), else the source name. */
    QString displayName() const { return m_configuredDisplayName.value_or(m_sourceName); }
    const std::optional<QByteArray> &imageData() const { return m_imageData; }
    void setImageData(const std::optional<QByteArray> &data) { m_imageData = data; }
    const std::optional<QString> &imageName() const { return m_imageName; }
    void setImageName(const std::optional<QString> &name) { m_imageName = name; }
    /** The configured zone, else "America/New_York". */
    platform::TimeZone publicationTimeZone() const;
    /** The zone set for this source, if any (only this one is persisted). */
    const std::optional<platform::TimeZone> &configuredPublicationTimeZone() const { return m_publicationTimeZone; }
    void setPublicationTimeZone(const std::optional<platform::TimeZone> &zone) { m_publicationTimeZone = zone; }
    const std::optional<QList<qint64>> &expectedDaysOfMonth() const { return m_expectedDaysOfMonth; }
    void setExpectedDaysOfMonth(const std::optional<QList<qint64>> &days) { m_expectedDaysOfMonth = days; }
    const std::optional<QStringList> &childSourceIdentifiers() const { return m_childSourceIdentifiers; }
    void setChildSourceIdentifiers(const std::optional<QStringList> &identifiers) { m_childSourceIdentifiers = identifiers; }
    std::shared_ptr<PuzzleSource> parentGroupSource() const { return m_parentGroupSource.lock(); }
    void setParentGroupSource(const std::shared_ptr<PuzzleSource> &group) { m_parentGroupSource = group; }
    const std::optional<QUrl> &authenticationPageURL() const { return m_authenticationPageURL; }
    void setAuthenticationPageURL(const std::optional<QUrl> &url) { m_authenticationPageURL = url; }
    const std::optional<QString> &authenticationPageScript() const { return m_authenticationPageScript; }
    void setAuthenticationPageScript(const std::optional<QString> &script) { m_authenticationPageScript = script; }
    const std::optional<QString> &authenticationPOSTTemplate() const { return m_authenticationPOSTTemplate; }
    void setAuthenticationPOSTTemplate(const std::optional<QString> &postTemplate) { m_authenticationPOSTTemplate = postTemplate; }
    const std::optional<QString> &puzzleSuspensionExplanation() const { return m_puzzleSuspensionExplanation; }
    void setPuzzleSuspensionExplanation(const std::optional<QString> &explanation) { m_puzzleSuspensionExplanation = explanation; }

    /** At least one child identifier. */
    bool isGroupSource() const { return m_childSourceIdentifiers && !m_childSourceIdentifiers->isEmpty(); }
    /** The template begins with "http". */
    bool isWebPuzzleSource() const { return m_downloadURLTemplate.startsWith(QStringLiteral("http")); }
    /** The suspension explanation has at least one character. */
    bool isPuzzleSuspended() const { return m_puzzleSuspensionExplanation && !m_puzzleSuspensionExplanation->isEmpty(); }

    /** @name Identity tests (plain comparison of unique identifiers)
     * @{ */
    static bool isNYTSource(const PuzzleSource &source);
    static bool isAVClubSource(const PuzzleSource &source);
    static bool isInkubatorSource(const PuzzleSource &source);
    static bool isCrosswordNationSource(const PuzzleSource &source);
    static bool isOrluneCrosswordsSource(const PuzzleSource &source);
    static bool isOrluneMinisCrosswordsSource(const PuzzleSource &source);
    /** The subscription sources: the New York Times and AV Club lists, the Inkubator, Crossword Nation, Orlune's Crosswords. */
    bool requiresAuthentication() const;
    /** @} */

    /** @name Publication dates
     * @{ */
    /** Whether the source publishes on the date's day (weekday and day of month in the date's own calendar). */
    bool expectsPuzzle(const KTCalendarDate &date) const;
    /**
     * Walks publication days from `date` in the publication zone: delta 0 gives the date itself when it is a
     * publication day, else the nearest earlier one; -1 the one before that; +1 the one after the date when
     * the date is a publication day. Nothing when the source publishes on no day or the walk finds none
     * within 10,950 days.
     */
    std::optional<KTCalendarDate> relativePuzzleDate(const KTCalendarDate &date, qint64 puzzleDelta) const;
    /** The distant past: no source has a real earliest date. */
    std::optional<KTCalendarDate> earliestPuzzleDate() const;
    /** The newest publication date: dateForPuzzle(0). */
    std::optional<KTCalendarDate> latestPuzzleDate() const;
    std::optional<KTCalendarDate> earlierPuzzleDate(const KTCalendarDate &date) const;
    /** The next publication date, or nothing when it lies after the latest one. */
    std::optional<KTCalendarDate> laterPuzzleDate(const KTCalendarDate &date) const;
    /**
     * The date `index` publication dates before the newest, reckoned from now (platform::Clock) in the
     * publication zone. The New York Times sources publish the next day's puzzle from 22:00 on weekdays and
     * 18:00 on Saturdays and Sundays.
     */
    std::optional<KTCalendarDate> dateForPuzzle(qint64 index) const;
    /** @} */

protected:
    /** Copies every property but the parent group onto `copy`, which must be new. */
    void copyPropertiesTo(PuzzleSource &copy) const;

private:
    QString m_sourceName;
    bool m_active = true;
    QString m_downloadURLTemplate;
    QString m_uniqueIdentifier;
    qint64 m_expectedPuzzleDays = 0;
    qint32 m_puzzleFileFormat = 0;
    std::optional<QString> m_configuredDisplayName;
    std::optional<QByteArray> m_imageData;
    std::optional<QString> m_imageName;
    std::optional<platform::TimeZone> m_publicationTimeZone;
    std::optional<QList<qint64>> m_expectedDaysOfMonth;
    std::optional<QStringList> m_childSourceIdentifiers;
    std::weak_ptr<PuzzleSource> m_parentGroupSource;
    std::optional<QUrl> m_authenticationPageURL;
    std::optional<QString> m_authenticationPageScript;
    std::optional<QString> m_authenticationPOSTTemplate;
    std::optional<QString> m_puzzleSuspensionExplanation;
};
