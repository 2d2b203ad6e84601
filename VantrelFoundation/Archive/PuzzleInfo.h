#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <KTFoundation/Dates/KTGregorianDate.h>

#include <Platform/Core/Dates/Date.h>

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

/**
 * The summary of one puzzle file of a source folder: the element of the folder's index and of its cache
 * files. Its JSON object (keys "localFileName", "title", "publicationDate", "downloadDate",
 * "completionProgress", "contentModificationDate") is a stored format.
 */
struct VANTRELFOUNDATION_EXPORT PuzzleInfo
{
    QString localFileName;
    QString title;
    std::optional<KTGregorianDate> publicationDate;
    platform::Date downloadDate;
    double completionProgress = 0.0;
    std::optional<platform::Date> contentModificationDate;

    /** Not yet complete (progress below 1). */
    bool isIncomplete() const { return completionProgress < 1.0; }

    /** The JSON object; the optional keys are left out when absent, dates are seconds since 2001. */
    nlohmann::ordered_json toJSON() const;
    /**
     * Decodes the object; other keys are ignored and null counts as absent for the optional ones.
     * \throws KTDecodingError when a required key is missing or a value has the wrong type.
     */
    static PuzzleInfo fromJSON(const nlohmann::ordered_json &json);

    bool operator==(const PuzzleInfo &) const = default;
};
