#pragma once

// Helpers shared by the files of CrosswordPuzzle (not installed, not exported).

#include <QString>

namespace crosswordpuzzle
{

/** The text without white space and line ends at either end. */
QString trimmed(const QString &text);

/**
 * Whether `entry` and `answer`, both already trimmed, are equal ignoring letter case and diacritics over the
 * whole texts, with no locale.
 */
bool equalIgnoringCaseAndDiacritics(const QString &entry, const QString &answer);

} // namespace crosswordpuzzle
