#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/TimeZone.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/** One clue as a web page gives it. */
struct VANTRELFOUNDATION_EXPORT ScrapedCrosswordClue
{
    enum class Direction { across, down };

    /** The printed number, from 1. */
    qint64 number = 0;
    QString text;
    std::optional<QString> htmlText;
    Direction direction = Direction::across;

    bool operator==(const ScrapedCrosswordClue &) const = default;
};

/**
 * A crossword as read from a web page, before it becomes a puzzle: the grid as one text per square in row-major
 * order ("." or "#" a black square, otherwise the accepted answers separated by "|"), the clues and the metadata.
 */
struct VANTRELFOUNDATION_EXPORT ScrapedCrosswordPayload
{
    qint64 width = 0;
    qint64 height = 0;
    QStringList cells;
    QList<ScrapedCrosswordClue> acrossClues;
    QList<ScrapedCrosswordClue> downClues;
    QString title;
    QString author;
    QString copyright;
    QString notes;
    std::optional<QString> publicationName;
    std::optional<platform::Date> publicationDate;
    /** The zone the publication date is counted in; New York when absent. */
    std::optional<platform::TimeZone> publicationTimeZone;
    std::optional<QString> puzzleSourceUniqueIdentifier;
};
