// The content hash: the identity under which the database and the cloud keep a puzzle.
//
// The bytes digested here are a storage format (records are keyed by the result); they must not change.

#include "CrosswordPuzzle.h"

#include "PuzzleClue.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>

namespace
{

void appendInt32(QByteArray &bytes, qint64 value)
{
    // Grids and clue numbers of real puzzles are far below the 32-bit range; wider values wrap as a
    // fixed-width integer conversion would.
    char buffer[4];
    qToLittleEndian<qint32>(static_cast<qint32>(value), buffer);
    bytes.append(buffer, 4);
}

// Appends the text as UTF-8 without a temporary buffer for the usual all-ASCII answers and clues.
void appendUtf8(QByteArray &bytes, const QString &text)
{
    const qsizetype start = bytes.size();
    bytes.resize(start + text.size());
    char *out = bytes.data() + start;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            bytes.resize(start);
            bytes.append(text.toUtf8());
            return;
        }
        *out++ = static_cast<char>(c.unicode());
    }
}

void appendClues(QByteArray &bytes, const CrosswordPuzzle::ClueList &clues)
{
    QList<const PuzzleClue *> sorted;
    sorted.reserve(clues.size());
    for (const auto &clue : clues) {
        if (clue)
            sorted.append(clue.get());
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const PuzzleClue *a, const PuzzleClue *b) { return a->number() < b->number(); });
    for (const PuzzleClue *clue : std::as_const(sorted)) {
        appendInt32(bytes, clue->number());
        appendUtf8(bytes, clue->text());
    }
}

} // namespace

QByteArray CrosswordPuzzle::contentHashInput() const
{
    const qint64 count = qint64(m_squares.size());
    QByteArray bytes;
    bytes.reserve(8 + 4 * count + 2);
    appendInt32(bytes, m_gridSize.width);
    appendInt32(bytes, m_gridSize.height);

    // One pass fills both runs: the answers in place and the attribute bytes at the end, appended afterwards.
    QByteArray attributes;
    attributes.reserve(count);
    for (const Square &square : m_squares) {
        attributes.append(static_cast<char>(square.attributes.rawValue));
        // Only white squares contribute their answers, joined by "|".
        if (isWhiteSquareAt(square)) {
            for (qsizetype i = 0; i < square.answers.size(); ++i) {
                if (i > 0)
                    bytes.append('|');
                appendUtf8(bytes, square.answers.at(i));
            }
        }
        bytes.append('\0');
    }
    bytes.append(attributes);

    bytes.append('\0');
    appendClues(bytes, m_acrossClues);
    bytes.append('\1');
    appendClues(bytes, m_downClues);
    return bytes;
}

QString CrosswordPuzzle::contentHash() const
{
    if (!m_cachedContentHash) {
        const QByteArray digest = QCryptographicHash::hash(contentHashInput(), QCryptographicHash::Sha256);
        m_cachedContentHash = QString::fromLatin1(digest.toHex());
    }
    return *m_cachedContentHash;
}
