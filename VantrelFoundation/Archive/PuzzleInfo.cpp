/*
 * Converts a puzzle's summary to and from its stored JSON object, the two directions mirroring
 * each other key by key.
 */
#include "PuzzleInfo.h"

#include <VantrelFoundation/Model/JsonCoding.h>

using Json = nlohmann::ordered_json;
using namespace ModelJson;

namespace
{

// Reads back the plain numbers toJSON() writes for downloadDate and contentModificationDate: 86400
// is one day after the reference date.
platform::Date decodeDate(const Json &value)
{
    return platform::Date::fromSecondsSinceReferenceDate(decodeDouble(value));
}

} // namespace

Json PuzzleInfo::toJSON() const
{
    // An ordered_json object keeps insertion order, so the order of these assignments is the key
    // order in the stored format.
    Json json = Json::object();
    json["localFileName"] = fromQString(localFileName);
    json["title"] = fromQString(title);
    if (publicationDate)
        json["publicationDate"] = publicationDate->toJSON();
    json["downloadDate"] = downloadDate.secondsSinceReferenceDate;
    json["completionProgress"] = completionProgress;
    if (contentModificationDate)
        json["contentModificationDate"] = contentModificationDate->secondsSinceReferenceDate;
    return json;
}

PuzzleInfo PuzzleInfo::fromJSON(const Json &json)
{
    PuzzleInfo info;
    info.localFileName = decodeMember(json, "localFileName", decodeString);
    info.title = decodeMember(json, "title", decodeString);
    // publicationDate has KTGregorianDate's own JSON form rather than a number of seconds, so
    // decodeDate() does not apply to it.
    if (const Json *date = optionalMember(json, "publicationDate"))
        info.publicationDate = nested(QStringLiteral("publicationDate"), [&] { return KTGregorianDate::fromJSON(*date); });
    info.downloadDate = decodeMember(json, "downloadDate", decodeDate);
    info.completionProgress = decodeMember(json, "completionProgress", decodeDouble);
    if (const Json *date = optionalMember(json, "contentModificationDate"))
        info.contentModificationDate = nested(QStringLiteral("contentModificationDate"), [&] { return decodeDate(*date); });
    return info;
}
