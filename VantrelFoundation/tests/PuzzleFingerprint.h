#pragma once

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <memory>

/**
 * Everything a reader leaves in a puzzle, as bytes: the native document (with the import time fixed, and without
 * the solving history, whose new session carries the time and a random identifier), the content hash input, the
 * Across Lite export, and every square's stored values including those the document leaves out (answers kept
 * under black squares, which tables hold the square at all). Two reads that give the same bytes built the same
 * puzzle; a speed-up of a reader keeps its fingerprints.
 */
inline QByteArray puzzleFingerprint(CrosswordPuzzle &puzzle)
{
    puzzle.setLastImportDate(platform::Date::fromSecondsSince1970(1'700'000'000));
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(CrosswordPuzzleDocument::vantrelDataRepresentation(puzzle).toStdString());
    document.erase("solvingHistory");
    QByteArray bytes = QByteArray::fromStdString(document.dump());
    bytes += '\n';
    bytes += puzzle.contentHashInput();
    bytes += '\n';
    bytes += AcrossLiteEncoder::acrossLiteDataRepresentation(puzzle);
    bytes += '\n';
    bytes += puzzle.hasPuzzleSpecifiedAnswers() ? "answers\n" : "no answers\n";
    const auto answerLists = puzzle.puzzleSpecifiedAnswers();
    const auto attributes = puzzle.cellAttributes();
    const auto entries = puzzle.userEnteredAnswers();
    const auto status = puzzle.cellStatus();
    QList<GridPosition> positions = answerLists.keys() + attributes.keys() + entries.keys() + status.keys();
    std::sort(positions.begin(), positions.end(), [](GridPosition a, GridPosition b) { return std::pair(a.row, a.column) < std::pair(b.row, b.column); });
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const GridPosition &position : positions) {
        bytes += QByteArray::number(position.column) + ',' + QByteArray::number(position.row) + ':';
        if (const auto it = answerLists.constFind(position); it != answerLists.cend())
            bytes += "answers=" + it->join(u'|').toUtf8() + ';';
        if (const auto it = attributes.constFind(position); it != attributes.cend())
            bytes += "attributes=" + QByteArray::number(it->rawValue) + ';';
        if (const auto it = entries.constFind(position); it != entries.cend())
            bytes += "entry=" + it->toUtf8() + ';';
        if (const auto it = status.constFind(position); it != status.cend())
            bytes += "status=" + QByteArray::number(int(it->rawValue)) + ';';
        bytes += '\n';
    }
    return bytes;
}

/** The SHA-256 of puzzleFingerprint(), in hex. */
inline QByteArray puzzleFingerprintDigest(CrosswordPuzzle &puzzle)
{
    return QCryptographicHash::hash(puzzleFingerprint(puzzle), QCryptographicHash::Sha256).toHex();
}
