#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json_fwd.hpp>

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

/** The typing direction of words and clues. */
enum class PuzzleFocusDirection {
    across,
    down,
};

/** "across" or "down". */
VANTRELFOUNDATION_EXPORT QString rawValue(PuzzleFocusDirection direction);
/** The direction whose raw text is exactly `rawValue` (case-sensitive), else nothing. */
VANTRELFOUNDATION_EXPORT std::optional<PuzzleFocusDirection> puzzleFocusDirectionFromRawValue(const QString &rawValue);

/** JSON form: the raw text as a single string. */
VANTRELFOUNDATION_EXPORT void to_json(nlohmann::ordered_json &json, const PuzzleFocusDirection &direction);
/** Throws KTDecodingError for anything but the string "across" or "down". */
VANTRELFOUNDATION_EXPORT void from_json(const nlohmann::ordered_json &json, PuzzleFocusDirection &direction);

inline size_t qHash(PuzzleFocusDirection direction, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(direction), seed);
}
