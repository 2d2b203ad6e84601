/*
 * Converts a missing-day record to and from a JSON object, with both directions using the same
 * three keys.
 */
#include "MissingPuzzleInfo.h"

#include <VantrelFoundation/Model/JsonCoding.h>

using Json = nlohmann::ordered_json;
using namespace ModelJson;

Json MissingPuzzleInfo::toJSON() const
{
    Json json = Json::object();
    json["dayOfCommonEra"] = dayOfCommonEra;
    json["statusCode"] = statusCode;
    // Stored as a plain number of seconds, which fromJSON turns back into a date.
    json["recordedDate"] = recordedDate.secondsSinceReferenceDate;
    return json;
}

MissingPuzzleInfo MissingPuzzleInfo::fromJSON(const Json &json)
{
    MissingPuzzleInfo info;
    info.dayOfCommonEra = decodeMember(json, "dayOfCommonEra", decodeInt64);
    info.statusCode = decodeMember(json, "statusCode", decodeInt64);
    info.recordedDate = platform::Date::fromSecondsSinceReferenceDate(decodeMember(json, "recordedDate", decodeDouble));
    return info;
}
