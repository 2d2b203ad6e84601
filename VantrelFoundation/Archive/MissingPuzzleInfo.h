#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Dates/Date.h>

#include <nlohmann/json.hpp>

#include <QMap>
#include <QString>

/**
 * A day on which a source had no puzzle, as its folder's "MissingPuzzles.json" records it (keys
 * "dayOfCommonEra", "statusCode", "recordedDate", all required): a stored format.
 */
struct VANTRELFOUNDATION_EXPORT MissingPuzzleInfo
{
    qint64 dayOfCommonEra = 0;
    /** The HTTP status of the failed download, or 0; stored, never interpreted. */
    qint64 statusCode = 0;
    platform::Date recordedDate;

    nlohmann::ordered_json toJSON() const;
    /** \throws KTDecodingError when a key is missing or a value has the wrong type. */
    static MissingPuzzleInfo fromJSON(const nlohmann::ordered_json &json);

    bool operator==(const MissingPuzzleInfo &) const = default;
};

/** A source's missing-puzzle records by the day written in decimal digits. */
using MissingPuzzleInfos = QMap<QString, MissingPuzzleInfo>;
