/*
 * Turns a source folder's metadata, its older bare index and its missing-puzzle records into bytes
 * and back. Reading goes from bytes through parse() to a JSON value and then to the typed
 * decoders; writing runs the other way and ends in platform::serializeJson(). The current and the
 * older file share indexFromJSON(), so a change to it affects both.
 */
#include "SourceFolderMetadata.h"

#include <VantrelFoundation/Model/JsonCoding.h>

#include <Platform/Core/PropertyList/Json.h>

using Json = nlohmann::ordered_json;
using namespace ModelJson;
using namespace Qt::StringLiterals;

namespace
{

// Turns a parse failure into an exception, so that bad syntax reaches callers as the same
// KTDecodingError as bad content.
Json parse(const QByteArray &bytes)
{
    QString error;
    std::optional<Json> json = platform::parseJson(bytes, &error);
    if (!json)
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, u"The data is not valid JSON: "_s + error);
    return std::move(*json);
}

} // namespace

Json SourceFolderMetadata::indexToJSON(const PuzzleIndex &index)
{
    Json array = Json::array();
    for (const PuzzleIndex::Entry &entry : index.entries()) {
        array.push_back(fromQString(entry.first));
        array.push_back(entry.second.toJSON());
    }
    return array;
}

PuzzleIndex SourceFolderMetadata::indexFromJSON(const Json &json)
{
    const Json &array = decodeArray(json);
    // An even count guarantees that array[i + 1] below exists for each name at i.
    if (array.size() % 2 != 0)
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, u"The index alternates names and infos but has an odd number of elements."_s);
    PuzzleIndex index;
    for (size_t i = 0; i < array.size(); i += 2) {
        const QString name = nested(indexComponent(qsizetype(i)), [&] { return decodeString(array[i]); });
        // insert() would overwrite the first info and so drop one without notice, hence the error
        // for a repeated name. In an array of four, the names sit at 0 and 2, their infos at 1 and
        // 3.
        if (index.contains(name))
            throw KTDecodingError(
                KTDecodingError::Kind::dataCorrupted, {indexComponent(qsizetype(i))}, u"The index names the file \""_s + name + u"\" twice."_s);
        index.insert(name, nested(indexComponent(qsizetype(i + 1)), [&] { return PuzzleInfo::fromJSON(array[i + 1]); }));
    }
    return index;
}

Json SourceFolderMetadata::toJSON() const
{
    Json json = Json::object();
    json["lastMaintenanceUpdate"] = lastMaintenanceUpdate;
    json["puzzleIndex"] = indexToJSON(puzzleIndex);
    return json;
}

SourceFolderMetadata SourceFolderMetadata::fromJSON(const Json &json)
{
    SourceFolderMetadata metadata;
    metadata.lastMaintenanceUpdate = decodeMember(json, "lastMaintenanceUpdate", decodeInt64);
    metadata.puzzleIndex = decodeMember(json, "puzzleIndex", indexFromJSON);
    return metadata;
}

QByteArray SourceFolderMetadata::encodeMissingPuzzleInfos(const MissingPuzzleInfos &infos)
{
    Json json = Json::object();
    for (auto it = infos.cbegin(); it != infos.cend(); ++it)
        json[it.key().toStdString()] = it.value().toJSON();
    return platform::serializeJson(json);
}

MissingPuzzleInfos SourceFolderMetadata::decodeMissingPuzzleInfos(const QByteArray &bytes)
{
    const Json json = parse(bytes);
    // Without this check a JSON null would decode to an empty result, and it.key() on a filled
    // array would throw the JSON library's own exception instead of KTDecodingError.
    if (!json.is_object())
        throw KTDecodingError(KTDecodingError::Kind::typeMismatch, {}, u"Expected an object of missing-puzzle records."_s);
    MissingPuzzleInfos infos;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        infos.insert(key, nested(key, [&] { return MissingPuzzleInfo::fromJSON(it.value()); }));
    }
    return infos;
}

QByteArray SourceFolderMetadata::encode() const
{
    return platform::serializeJson(toJSON());
}

SourceFolderMetadata SourceFolderMetadata::decode(const QByteArray &bytes)
{
    return fromJSON(parse(bytes));
}

PuzzleIndex SourceFolderMetadata::decodeLegacyIndex(const QByteArray &bytes)
{
    // The older file holds no maintenance number, so the caller gets the index alone.
    return indexFromJSON(parse(bytes));
}
