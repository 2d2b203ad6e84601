#pragma once

#include <VantrelFoundation/Archive/MissingPuzzleInfo.h>
#include <VantrelFoundation/Archive/PuzzleIndex.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json.hpp>

#include <QByteArray>

/**
 * The content of a source folder's "Metadata.json": the number of the last maintenance pass completed on the
 * folder and the folder's puzzle index.
 *
 * The file is an object {"lastMaintenanceUpdate": integer, "puzzleIndex": [name, info, name, info, ...]}: the
 * index is a flat array alternating file names and puzzle-info objects, in index order. The earlier
 * "Puzzles.json" is that flat array alone, and "MissingPuzzles.json" an object from days (decimal text) to
 * missing-puzzle infos. All three are stored formats, written compactly.
 */
struct VANTRELFOUNDATION_EXPORT SourceFolderMetadata
{
    /** 0 when no pass was completed. */
    qint64 lastMaintenanceUpdate = 0;
    PuzzleIndex puzzleIndex;

    nlohmann::ordered_json toJSON() const;
    /**
     * Decodes the object; both keys are required.
     * \throws KTDecodingError for a missing key, a wrong type, an odd number of index elements or a file name
     * named twice.
     */
    static SourceFolderMetadata fromJSON(const nlohmann::ordered_json &json);

    /** The flat alternating array of an index. */
    static nlohmann::ordered_json indexToJSON(const PuzzleIndex &index);
    /** \throws KTDecodingError as fromJSON() for the array. */
    static PuzzleIndex indexFromJSON(const nlohmann::ordered_json &json);

    /** The bytes of "MissingPuzzles.json". */
    static QByteArray encodeMissingPuzzleInfos(const MissingPuzzleInfos &infos);
    /** \throws KTDecodingError when the bytes are not such an object. */
    static MissingPuzzleInfos decodeMissingPuzzleInfos(const QByteArray &bytes);

    /** The bytes of "Metadata.json". */
    QByteArray encode() const;
    /** \throws KTDecodingError when the bytes are not valid JSON or not this object. */
    static SourceFolderMetadata decode(const QByteArray &bytes);
    /** The index of the bytes of an earlier "Puzzles.json". \throws KTDecodingError. */
    static PuzzleIndex decodeLegacyIndex(const QByteArray &bytes);

    bool operator==(const SourceFolderMetadata &) const = default;
};
