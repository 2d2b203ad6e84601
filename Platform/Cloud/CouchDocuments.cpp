/*
 * Turns records into CouchDB documents and reads the server's JSON answers back into records and
 * small result structs. A reader first parses the body and checks its outermost type, then looks
 * up members by type, so a wrong shape ends as an empty optional, an entry left out or, for error
 * bodies, empty texts. Documents travel as JSON text: the page readers serialize each document
 * again and recordForDocument parses it later. Names are escaped into document ids on the way out
 * and unescaped on the way in. No state is kept between calls.
 */
#include <Platform/Cloud/CouchDocuments.h>

#include <Platform/Core/PropertyList/Json.h>

#include <QFile>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace platform::couch
{

namespace
{

// Begins with "_", so the loop over plain members in recordForDocument passes it by and the
// attachments are read in a step of their own.
constexpr std::string_view AttachmentsMember = "_attachments";

// The value must be known to hold a string: callers test is_string before they come here.
QString jsonText(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

/** The member's string, or nothing when absent or of another type. */
std::optional<QString> stringMember(const Json &object, const char *key)
{
    // Array entries reach this unchecked, so an entry such as 5 or null reads as one whose member
    // is absent.
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return jsonText(*found);
}

// Bytes that are not JSON and JSON of another shape end alike, as nothing.
std::optional<Json> parsedArray(const QByteArray &body)
{
    auto parsed = parseJson(body);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    return parsed;
}

// Once this returns a value, the readers below may use find and items on it without testing the
// type again.
std::optional<Json> parsedObject(const QByteArray &body)
{
    auto parsed = parseJson(body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

// Picks the JSON form by the type the variant holds. The null for an asset only completes the
// visitor: documentForRecord takes assets out before it calls this.
Json fieldJson(const CloudRecordValue &value)
{
    return std::visit(
        [](const auto &held) -> Json {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, QString>)
                return toJson(held);
            else if constexpr (std::is_same_v<T, Date>)
                return toJson(held);
            else if constexpr (std::is_same_v<T, CloudAsset>)
                return nullptr;
            else
                return Json(held);
        },
        value);
}

// Bytes held in memory win over the file path, and both routes keep the same bound: 16777216 bytes
// pass, 16777217 are refused. `error` is written without a null check on each failure, so it must
// point to an Error.
std::optional<QByteArray> assetBytes(const CloudAsset &asset, Error *error)
{
    if (asset.data) {
        if (asset.data->size() > MaximumAssetBytes) {
            *error = cloudError(CloudErrorCode::invalidArguments, u"The puzzle file is too large to sync."_s);
            return std::nullopt;
        }
        return asset.data;
    }
    QFile file(asset.filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = cloudError(CloudErrorCode::assetFileNotFound, u"The puzzle file to sync could not be read."_s);
        return std::nullopt;
    }
    // Checked before reading, so that an oversized file is not loaded into memory first.
    if (file.size() > MaximumAssetBytes) {
        *error = cloudError(CloudErrorCode::invalidArguments, u"The puzzle file is too large to sync."_s);
        return std::nullopt;
    }
    // Read one byte past the bound: a file that grew after the size check is refused too.
    QByteArray bytes = file.read(MaximumAssetBytes + 1);
    if (bytes.size() > MaximumAssetBytes) {
        *error = cloudError(CloudErrorCode::invalidArguments, u"The puzzle file is too large to sync."_s);
        return std::nullopt;
    }
    return bytes;
}

} // namespace

// "_a" becomes "~_a", "~a" becomes "~~a" and "a" stays. Without the rule for "~", the names "_a"
// and "~_a" would share the id "~_a".
QString documentIDForRecordName(const QString &recordName)
{
    if (recordName.startsWith(u'_') || recordName.startsWith(u'~'))
        return u'~' + recordName;
    return recordName;
}

// Only "~" before "_" or "~" is an escape. An id such as "~a" or a lone "~" comes back unchanged,
// since documentIDForRecordName makes no such id.
QString recordNameForDocumentID(const QString &documentID)
{
    if (documentID.size() >= 2 && documentID.startsWith(u'~') && (documentID.at(1) == u'_' || documentID.at(1) == u'~'))
        return documentID.mid(1);
    return documentID;
}

// "a/b" becomes "a%2Fb", so a slash in a name cannot split the URL's path.
QByteArray pathSegment(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// One pass over the fields: assets gather in an object of their own, everything else becomes a
// member. The first asset that fails ends the pass, so no document goes out with a file silently
// missing.
std::optional<QByteArray> documentForRecord(const CloudRecord &record, Error *error)
{
    Json document = Json::object();
    document["_id"] = toJson(documentIDForRecordName(record.recordID().recordName));
    document[RecordTypeMember] = toJson(record.recordType());
    Json attachments = Json::object();
    for (const auto &[key, value] : record.fields()) {
        // CouchDB reserves members beginning with "_", and a field named like RecordTypeMember
        // would overwrite the type set above.
        if (key.startsWith(u'_') || key == QLatin1StringView(RecordTypeMember))
            continue;
        if (const auto *asset = std::get_if<CloudAsset>(&value)) {
            const auto bytes = assetBytes(*asset, error);
            if (!bytes)
                return std::nullopt;
            // Base64 makes 4 characters of 3 bytes: a file at the 16 MB bound adds about 22.4
            // million characters to the request.
            attachments[toJsonKey(key)] = Json {{"content_type", "application/octet-stream"}, {"data", bytes->toBase64().toStdString()}};
            continue;
        }
        document[toJsonKey(key)] = fieldJson(value);
    }
    if (!attachments.empty())
        document[AttachmentsMember] = std::move(attachments);
    return serializeJson(document);
}

// Id and type come first, as no record can be built without them. Then plain members are copied,
// and the puzzle's file comes last. Members that are null, arrays or objects become no field and
// do not fail the record.
std::optional<CloudRecord> recordForDocument(const QByteArray &documentText, const CloudRecordZoneID &zoneID)
{
    const auto document = parsedObject(documentText);
    if (!document)
        return std::nullopt;
    const auto id = stringMember(*document, "_id");
    const auto type = stringMember(*document, RecordTypeMember);
    if (!id || !type)
        return std::nullopt;
    CloudRecord record(*type, CloudRecordID {recordNameForDocumentID(*id), zoneID});
    record.setRecordChangeTag(stringMember(*document, "_rev"));
    for (const auto &[key, value] : document->items()) {
        // The test for an empty key must come first, because front() needs at least one character.
        if (key.empty() || key.front() == '_' || key == RecordTypeMember)
            continue;
        const QString name = QString::fromStdString(key);
        // An unsigned integer above 9223372036854775807 does not fit a qint64 and is left out, as
        // is a number that is not finite. A date is not recognised as one: it comes back as the
        // plain JSON type it was written as.
        if (value.is_string())
            record.setValue(name, jsonText(value));
        else if (value.is_boolean())
            record.setValue(name, value.get<bool>());
        else if (value.is_number_integer() && (value.is_number_unsigned() ? value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX) : true))
            record.setValue(name, value.is_number_unsigned() ? static_cast<qint64>(value.get<std::uint64_t>()) : value.get<std::int64_t>());
        else if (value.is_number_float() && std::isfinite(value.get<double>()))
            record.setValue(name, value.get<double>());
    }
    // Only a puzzle's file is read: any other attachment of a document, however many, is none of a record's.
    if (const auto attachments = document->find(AttachmentsMember);
        *type == QLatin1StringView(PuzzleRecordType) && attachments != document->end() && attachments->is_object()) {
        for (const auto &[key, value] : attachments->items()) {
            if (key != PuzzleFileField || !value.is_object())
                continue;
            // For a stub the asset stays without bytes, and that is the mark by which
            // fetchAttachments finds the files it still has to get.
            CloudAsset asset;
            if (value.contains("data")) {
                // Bytes that do not decode are a damaged document, not a file to ask for again.
                const auto data = jsonData(value, "data");
                if (!data)
                    return std::nullopt;
                asset.data = *data;
            } else if (const auto length = jsonInt(value, "length"); length && *length > MaximumAssetBytes) {
                // Refused before a byte of it is fetched: the record reads as one without that file.
                continue;
            }
            record.setValue(QString::fromStdString(key), asset);
        }
    }
    return record;
}

// An id left out here is noticed later: saveBatch compares the number of entries with the number
// of documents sent.
std::optional<QList<BulkResult>> decodeBulkResults(const QByteArray &body, const QSet<QString> &sentIDs)
{
    const auto entries = parsedArray(body);
    if (!entries)
        return std::nullopt;
    QList<BulkResult> results;
    QSet<QString> seen;
    for (const Json &entry : *entries) {
        const auto id = stringMember(entry, "id");
        if (!id || !sentIDs.contains(*id) || seen.contains(*id))
            continue;
        BulkResult result {
            *id, stringMember(entry, "rev"), stringMember(entry, "error").value_or(QString()), stringMember(entry, "reason").value_or(QString())};
        // An entry without a Boolean "ok" that is true counts as a failure. It is known to be an
        // object, since its "id" was found above.
        const bool ok = entry.contains("ok") && entry["ok"].is_boolean() && entry["ok"].get<bool>();
        // A success must name its revision; a failure must say what failed.
        if (ok ? !result.rev || !result.error.isEmpty() : result.error.isEmpty())
            continue;
        // saveBatch tells a success by its revision, so a failure must not carry one.
        if (!ok)
            result.rev.reset();
        // Marked only after all checks, so a malformed entry does not shut out a later well-formed
        // one for the same id.
        seen.insert(*id);
        results.append(std::move(result));
    }
    return results;
}

// A row is kept in one of three forms: with the server's error, as "deleted" with its revision, or
// with its revision and, if the request asked for documents, the document's text.
std::optional<QList<AllDocsRow>> decodeAllDocs(const QByteArray &body, const QSet<QString> &keys)
{
    const auto answer = parsedObject(body);
    if (!answer)
        return std::nullopt;
    const auto rows = jsonArray(*answer, "rows");
    if (!rows)
        return std::nullopt;
    QList<AllDocsRow> result;
    QSet<QString> seen;
    for (const Json &row : *rows) {
        const auto key = stringMember(row, "key");
        if (!key || !keys.contains(*key) || seen.contains(*key))
            continue;
        AllDocsRow decoded {*key, std::nullopt, std::nullopt, stringMember(row, "error").value_or(QString())};
        if (decoded.error.isEmpty()) {
            const auto value = jsonObject(row, "value");
            if (!value)
                continue;
            decoded.rev = stringMember(*value, "rev");
            // CouchDB reports a deleted document with a revision and no error of its own, so one
            // is set here for callers that test only the error.
            if (const auto deleted = jsonBool(*value, "deleted"); deleted && *deleted)
                decoded.error = u"deleted"_s;
            else if (const auto doc = jsonObject(row, "doc"))
                decoded.document = serializeJson(*doc);
            // A row without error and without revision is left out, and fetchRecords then fails
            // for want of that key's row.
            if (!decoded.rev)
                continue;
        }
        seen.insert(*key);
        result.append(std::move(decoded));
    }
    return result;
}

// The JSON string "5-ab" loses its quotes and becomes 5-ab, while the number 42 stays 42.
// Percent-encoding is left to the caller.
QByteArray sinceParameter(const QByteArray &sequenceJson)
{
    const auto parsed = parseJson(sequenceJson);
    if (parsed && parsed->is_string())
        return QByteArray::fromStdString(parsed->get<std::string>());
    if (parsed && parsed->is_number())
        return serializeJson(*parsed);
    return sequenceJson;
}

// Rows that are deleted or lack a document still count in rowCount, from which callers judge
// whether anything changed or the page was full. Three rows with one deleted give a rowCount of 3
// and at most two documents.
std::optional<ChangesPage> decodeChanges(const QByteArray &body)
{
    const auto answer = parsedObject(body);
    if (!answer)
        return std::nullopt;
    const auto results = jsonArray(*answer, "results");
    const auto lastSequence = answer->find("last_seq");
    if (!results || lastSequence == answer->end() || !(lastSequence->is_string() || lastSequence->is_number()))
        return std::nullopt;
    ChangesPage page;
    // Kept as JSON, so the text "12" and the number 12 stay apart until sinceParameter turns them
    // into a parameter.
    page.lastSequence = serializeJson(*lastSequence);
    page.pending = jsonInt(*answer, "pending");
    for (const Json &row : *results) {
        // Refuses the whole page: accepting its "last_seq" would move the reader past a change
        // that was not read.
        if (!row.is_object())
            return std::nullopt;
        ++page.rowCount;
        if (const auto deleted = jsonBool(row, "deleted"); deleted && *deleted)
            continue;
        if (const auto doc = jsonObject(row, "doc"))
            page.documents.append(serializeJson(*doc));
    }
    return page;
}

// One entry that is not an object refuses the whole answer, as performQuery computes its next
// cursor from the number of documents.
std::optional<QList<QByteArray>> decodeFind(const QByteArray &body)
{
    const auto answer = parsedObject(body);
    if (!answer)
        return std::nullopt;
    const auto docs = jsonArray(*answer, "docs");
    if (!docs)
        return std::nullopt;
    QList<QByteArray> documents;
    for (const Json &doc : *docs) {
        if (!doc.is_object())
            return std::nullopt;
        documents.append(serializeJson(doc));
    }
    return documents;
}

// A null or absent name is a valid anonymous answer and gives an empty string, while a name of
// another type, such as a number, gives nothing.
std::optional<QString> decodeSessionUserName(const QByteArray &body)
{
    const auto answer = parsedObject(body);
    if (!answer)
        return std::nullopt;
    const auto context = jsonObject(*answer, "userCtx");
    if (!context)
        return std::nullopt;
    const auto name = context->find("name");
    if (name == context->end() || name->is_null())
        return QString();
    if (!name->is_string())
        return std::nullopt;
    return jsonText(*name);
}

std::optional<QString> decodeDocumentRevision(const QByteArray &body)
{
    const auto answer = parsedObject(body);
    return answer ? stringMember(*answer, "_rev") : std::nullopt;
}

// The "id" is required as well, so that an unrelated JSON object is less easily taken for a
// confirmed save.
std::optional<QString> decodeSaveRevision(const QByteArray &body)
{
    const auto answer = parsedObject(body);
    if (!answer || !stringMember(*answer, "id"))
        return std::nullopt;
    return stringMember(*answer, "rev");
}

// Does not fail: a body that is no JSON object, such as a proxy's HTML page, gives two empty
// texts, and errorForReply then goes by the status.
ErrorBody decodeErrorBody(const QByteArray &body)
{
    const auto answer = parsedObject(body);
    if (!answer)
        return {};
    return {stringMember(*answer, "error").value_or(QString()), stringMember(*answer, "reason").value_or(QString())};
}

} // namespace platform::couch
