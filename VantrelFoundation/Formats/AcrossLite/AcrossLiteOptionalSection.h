#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/**
 * One extra section of an Across Lite file: a four-letter tag and its content.
 *
 * In the file a section is the tag, the content length (16 bits), the content's checksum (16 bits), the
 * content and a NUL. Only the five tags below are known; a record with any other tag is not made.
 */
struct VANTRELFOUNDATION_EXPORT AcrossLiteOptionalSection
{
    enum class SectionType {
        /** "GEXT": one flag byte per square (circled, revealed, incorrect, corrected). */
        cellState,
        /** "GRBS": one byte per square, 0 or 1 + the key of the square's rebus answer. */
        puzzleMultiIndex,
        /** "RTBL": the rebus answers, "key:answer;" after one another. */
        puzzleMulti,
        /** "RUSR": one NUL-terminated string per square, the solver's multi-letter entry. */
        userMulti,
        /** "LTIM": elapsed seconds, a comma and the timer flag. */
        timer,
    };

    /** The most content bytes the 16-bit length can describe. */
    static constexpr qsizetype MaximumContentLength = 0xFFFF;

    SectionType sectionType = SectionType::cellState;
    QByteArray content;

    /** The five types, in the order of the enumeration. */
    static QList<SectionType> allCases();
    /** The type's tag ("GEXT", "GRBS", "RTBL", "RUSR", "LTIM"). */
    static QString tag(SectionType type);
    /** The type whose tag is exactly `tag`, else nothing. */
    [[nodiscard]] static std::optional<SectionType> typeForTag(const QString &tag);
    /** A record for a known tag, else nothing. */
    [[nodiscard]] static std::optional<AcrossLiteOptionalSection> make(const QString &tag, QByteArray content);

    /** The record as written in a file, or nothing when the content is longer than 65535 bytes. */
    [[nodiscard]] static std::optional<QByteArray> encode(SectionType type, const QByteArray &content);
    /** Appends that record to `data`; nothing, and false, when the content is too long. */
    static bool appendRecord(QByteArray &data, SectionType type, QByteArrayView content);

    bool operator==(const AcrossLiteOptionalSection &) const = default;
};
