#pragma once

#include <PlatformCloud/platformcloud_export.h>

#include <Platform/Core/Cloud/CloudContainer.h>
#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Errors/Error.h>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

/**
 * Records as CouchDB documents, and readers of the server's answers. Every reader takes untrusted bytes: anything
 * that does not have the expected shape is refused as a whole (nothing of it is taken as confirmed).
 */
namespace platform::couch
{

/** The largest file a record may carry (16 MB): bigger ones are refused before sending. */
inline constexpr qint64 MaximumAssetBytes = 16 * 1024 * 1024;
/** How much of a server's reason an error's description quotes. */
inline constexpr int MaximumReasonLength = 200;
/** The document member naming a record's type. */
inline constexpr const char *RecordTypeMember = "recordType";
/** The type of the records that carry a file. */
inline constexpr const char *PuzzleRecordType = "Puzzle";
/** The one field of such a record that is a file: its attachment of that name. */
inline constexpr const char *PuzzleFileField = "puzzleData";

/** A record's name as a document id: names beginning with "_" or "~" get one "~" in front (CouchDB reserves "_"). */
PLATFORMCLOUD_EXPORT QString documentIDForRecordName(const QString &recordName);
/** The record name of a document id: one leading "~" before "_" or "~" goes. */
PLATFORMCLOUD_EXPORT QString recordNameForDocumentID(const QString &documentID);
/** A document id as one percent-encoded path segment ("/" included). */
PLATFORMCLOUD_EXPORT QByteArray pathSegment(const QString &text);

/**
 * The document of a record (without "_rev": saves only create). An asset goes inline as a Base64 attachment of its
 * field's name, read from its file unless it holds its bytes. Nothing, with `error` set to a code-12 or code-16 error,
 * when an asset's file cannot be read or exceeds MaximumAssetBytes.
 */
PLATFORMCLOUD_EXPORT std::optional<QByteArray> documentForRecord(const CloudRecord &record, Error *error);
/**
 * The record of a parsed document of `zoneID`: strings, numbers and Booleans become fields; a Puzzle document's
 * PuzzleFileField attachment becomes an asset without its bytes (or with them when inline), and no other attachment
 * becomes anything; members beginning with "_" other than the id and revision are not fields. An attachment whose
 * stub declares more than MaximumAssetBytes is left out. Nothing when the
 * document has no string "_id" or "recordType", or an inline attachment is not valid Base64.
 */
PLATFORMCLOUD_EXPORT std::optional<CloudRecord> recordForDocument(const QByteArray &document, const CloudRecordZoneID &zoneID);

/** One entry of a "_bulk_docs" answer. */
struct PLATFORMCLOUD_EXPORT BulkResult
{
    QString id;
    std::optional<QString> rev;
    QString error;
    QString reason;
};

/**
 * The entries of a "_bulk_docs" answer for the ids sent, each at most once; entries that are malformed, name an id
 * not sent or repeat one are left out. Nothing when the body is not a JSON array.
 */
PLATFORMCLOUD_EXPORT std::optional<QList<BulkResult>> decodeBulkResults(const QByteArray &body, const QSet<QString> &sentIDs);

/** One row of "_all_docs" with keys: the document (its JSON text), or why there is none. */
struct PLATFORMCLOUD_EXPORT AllDocsRow
{
    QString key;
    std::optional<QString> rev;
    std::optional<QByteArray> document;
    /** "not_found", "deleted" or another error; empty when the document is there. */
    QString error;
};

/** The rows of an "_all_docs" answer for the keys asked, each at most once. Nothing when the shape is wrong. */
PLATFORMCLOUD_EXPORT std::optional<QList<AllDocsRow>> decodeAllDocs(const QByteArray &body, const QSet<QString> &keys);

/** A page of "_changes": the documents changed (deleted rows left out), "last_seq" as JSON text, and "pending". */
struct PLATFORMCLOUD_EXPORT ChangesPage
{
    QList<QByteArray> documents;
    int rowCount = 0;
    QByteArray lastSequence;
    std::optional<qint64> pending;
};

PLATFORMCLOUD_EXPORT std::optional<ChangesPage> decodeChanges(const QByteArray &body);
/**
 * What a "since" parameter sends for a sequence kept as JSON (a page's lastSequence): CouchDB's opaque text
 * unquoted, another server's number as written; anything else as it is.
 */
PLATFORMCLOUD_EXPORT QByteArray sinceParameter(const QByteArray &sequenceJson);
/** The documents of a "_find" answer (their JSON texts). */
PLATFORMCLOUD_EXPORT std::optional<QList<QByteArray>> decodeFind(const QByteArray &body);
/** The user name of a "_session" answer: an empty string for an anonymous session, nothing when malformed. */
PLATFORMCLOUD_EXPORT std::optional<QString> decodeSessionUserName(const QByteArray &body);
/** The revision of a single document's answer ("_rev"). */
PLATFORMCLOUD_EXPORT std::optional<QString> decodeDocumentRevision(const QByteArray &body);
/** The "rev" of a save's answer ({"ok": true, "id": …, "rev": …}). */
PLATFORMCLOUD_EXPORT std::optional<QString> decodeSaveRevision(const QByteArray &body);

/** CouchDB's error body: {"error": …, "reason": …}; empty texts where absent. */
struct PLATFORMCLOUD_EXPORT ErrorBody
{
    QString error;
    QString reason;
};
PLATFORMCLOUD_EXPORT ErrorBody decodeErrorBody(const QByteArray &body);

} // namespace platform::couch
