#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The NYT JSON puzzle document as decoded, before it becomes a puzzle: every required member present with
 * its JSON type, nothing else checked. Keys may be written in snake case ("puzzle_meta") or camel case.
 */
struct VANTRELFOUNDATION_EXPORT NYTJSONPuzzle
{
    struct Note
    {
        QString txt;
        bool spoiler = false;
    };

    struct RelatedContent
    {
        QString text;
        QString url;
    };

    struct PuzzleMetadata
    {
        QString formatType;
        QString publishType;
        QString title;
        QString printDate;
        qint64 printDotw = 0;
        QString editor;
        QString copyright;
        qint64 height = 0;
        qint64 width = 0;
        QList<Note> notes;
        QStringList links;
        QStringList layoutExtra;
        QString author;
        std::optional<RelatedContent> relatedContent;
    };

    struct Clue
    {
        qint64 clueNum = 0;
        qint64 clueStart = 0;
        qint64 clueEnd = 0;
        QString value;
        std::optional<QString> formatted;
    };

    struct PuzzleContent
    {
        /** Cell status bytes, row by row: 0x01 letter cell, 0x02 or 0x04 circled, 0x08 shaded. */
        QList<quint8> layout;
        /** Accepted answers of each cell, row by row. */
        QList<QStringList> answers;
        QList<Clue> acrossClues;
        QList<Clue> downClues;
        std::optional<QMap<QString, QString>> overlayImage;
    };

    PuzzleMetadata puzzleMeta;
    PuzzleContent puzzleData;

    /**
     * The puzzle document in the bytes: the first result of a search-result wrapper ({"status", "results"})
     * when there is one, else the bare document.
     * \throws std::runtime_error saying, in words for people, which member is missing or of the wrong type
     * ("“puzzleMeta.width” is missing"); CrosswordPuzzleError for data over the size limit; KTDecodingError
     * for data that is not JSON or is nested too deeply.
     */
    static NYTJSONPuzzle decode(const QByteArray &data);
};
