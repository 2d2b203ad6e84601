#pragma once

// Helpers shared by the files of CrosswordPuzzle (not installed, not exported).

#include <QString>
#include <QStringList>

#include <utility>

namespace crosswordpuzzle
{

/** The text without white space and line ends at either end. */
QString trimmed(const QString &text);
/** trimmed() of a text the caller gives up: most are trimmed already and come back as they are, without a copy. */
inline QString trimmed(QString &&text)
{
    // QChar::isSpace covers what the kit trims (the separators, tab, the line ends and U+0085). Read through a
    // const reference: the non-const front() would detach a text that shares its characters.
    const QString &read = text;
    if (read.isEmpty() || (!read.front().isSpace() && !read.back().isSpace()))
        return std::move(text);
    return trimmed(std::as_const(text));
}

/**
 * Whether `entry` and `answer`, both already trimmed, are equal ignoring letter case and diacritics over the
 * whole texts, with no locale.
 */
bool equalIgnoringCaseAndDiacritics(const QString &entry, const QString &answer);

/**
 * Whether a square's accepted answers are real ones: two or more texts, or one that is neither blank nor the
 * placeholder "X". A grid of placeholders or blanks carries no answers anyone could be judged against. Inline:
 * every square is asked whenever a puzzle is read.
 */
inline bool isRealAnswerList(const QStringList &answers)
{
    // A lone "X" is a placeholder some sources put in every square, and a lone blank is what a puzzle of
    // blank squares gives each one: a grid of either carries no real answers.
    if (answers.size() != 1)
        return answers.size() >= 2;
    const QString &answer = answers.constFirst();
    if (answer.size() == 1)
        return answer.front() != u'X' && !answer.front().isSpace();
    // Longer texts are never the placeholder; an empty one is blank.
    return !trimmed(answer).isEmpty();
}

} // namespace crosswordpuzzle
