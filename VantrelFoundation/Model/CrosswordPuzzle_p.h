#pragma once

// Helpers shared by the files of CrosswordPuzzle (not installed, not exported).

#include <QString>
#include <QStringList>

namespace crosswordpuzzle
{

/** The text without white space and line ends at either end. */
QString trimmed(const QString &text);

/**
 * Whether `entry` and `answer`, both already trimmed, are equal ignoring letter case and diacritics over the
 * whole texts, with no locale.
 */
bool equalIgnoringCaseAndDiacritics(const QString &entry, const QString &answer);

/**
 * Whether a square's accepted answers are real ones: two or more texts, or one that is neither blank nor the
 * placeholder "X". A grid of placeholders or blanks carries no answers anyone could be judged against.
 */
bool isRealAnswerList(const QStringList &answers);

} // namespace crosswordpuzzle
