#pragma once

#include <VantrelFoundation/Model/CrosswordCodingContext.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

/**
 * The native puzzle document: one JSON object holding a CrosswordPuzzle's grid, entries, marks, accepted
 * answers, clues, solving history and the bytes it was imported from. The library files every puzzle in
 * this form, documents save in it and sync moves it, so member names, their order, nulls, dates (seconds
 * since 2001-01-01 UTC) and Base64 bytes are fixed.
 *
 * Besides the members every version writes, the document keeps "isScrambled", "solutionNotProvided" and
 * "isDiagramless" (written only when true; documents without them read as false), so a reopened scrambled
 * puzzle does not take its scrambled solution for the answers, and what a .puz written from it needs to
 * match the file it came from: "scrambledChecksum" (the key's checksum, when known), "timerState" (the
 * stored timer flag, when the file had one) and "gridLetters" (cell offset and letter, alternating, for
 * squares whose solution grid letter differs in kind from their answer). Each is written only when present.
 *
 * Readers of older documents fill in what they lack: the accepted answers and overlay pictures from the
 * puzzle rebuilt from the embedded imported bytes, the single-answer form, the elapsed time alone.
 *
 * All functions run on the caller's thread; the puzzle must not be used elsewhere meanwhile.
 */
class VANTRELFOUNDATION_EXPORT CrosswordPuzzleDocument
{
public:
    /** The key under which "PuzzlesChangesWrittenToDiskNotification" carries the file's URL (a QUrl). */
    static inline const QString FileURLUserInfoKey = QStringLiteral("URL");

    /**
     * The puzzle as a native document (compact JSON, UTF-8).
     * \throws PuzzleClueError should a clue be coded without context (not from here).
     */
    [[nodiscard]] static QByteArray vantrelDataRepresentation(const CrosswordPuzzle &puzzle);
    /**
     * Reads a native document into a new puzzle, notifications enabled and nothing posted.
     * \throws KTDecodingError for data that is not JSON or is nested more deeply than any document is, and for
     * JSON that is not a document (not an object, a required member missing or of the wrong type);
     * CrosswordPuzzleError (invalidPuzzleDataError, with a reason) for data over the size limit, a grid without
     * squares or larger than the model holds, and per-square arrays shorter than the grid.
     */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> fromVantrelJSONData(const QByteArray &data);
    /**
     * As fromVantrelJSONData() but into `puzzle`, which the caller has just made (of any subclass) and
     * nobody else uses yet. On failure the puzzle is left partly filled and is to be dropped.
     */
    static void readVantrelJSONData(const QByteArray &data, CrosswordPuzzle &puzzle);

    /**
     * Whether bytes offered as an Across Lite file are in fact a native document: false when they carry the
     * Across Lite magic at offset 2, else true exactly when the first byte is "{" (no white space skipped).
     */
    static bool dataLooksLikeJSON(const QByteArray &data);

    /**
     * The keyed coding on its own, for coders that embed a puzzle: sets the context's grid width and clue
     * direction as it goes.
     * \throws CrosswordPuzzleError (missingCodingContextError) without a context.
     */
    static nlohmann::ordered_json encode(const CrosswordPuzzle &puzzle, CrosswordCodingContext *context);
    /** The reading counterpart of encode() into a freshly made puzzle; throws as fromVantrelJSONData() and missingCodingContextError. */
    static void decode(const nlohmann::ordered_json &json, CrosswordPuzzle &puzzle, CrosswordCodingContext *context);

    /**
     * Writes the puzzle to its localPuzzleURL(), atomically (a temporary beside the file, renamed over it),
     * then posts "PuzzlesChangesWrittenToDiskNotification" with the puzzle as sender and the URL under
     * FileURLUserInfoKey. Nothing is written or posted without a local file URL. Returns the error when the
     * file could not be written; nothing is posted then and the old file stays as it was.
     */
    [[nodiscard]] static std::optional<platform::Error> writeBackToLocalFile(const CrosswordPuzzle &puzzle);

    /**
     * Registers the native reader with PuzzleReaderRegistry (identifier, extension "vantrel", quick test, reader).
     * Done when the library loads; call it again to restore the reader after replacing it (in tests).
     */
    static void registerNativeFormat();

    /** "onStart" or "onSolve". */
    static QString overlayImageTypeRawValue(CrosswordPuzzle::OverlayImageType type);
    static std::optional<CrosswordPuzzle::OverlayImageType> overlayImageTypeFromRawValue(const QString &rawValue);
};
