/*
 * Builds, from constants and one localized name, the dictionary that the document's archiving step
 * turns into a PuzzleSource, so that an imported puzzle is filed in the library under the unsorted
 * identifier.
 */
#include <VantrelUI/Document/ImportedPuzzlesSource.h>

#include <VantrelUI/VantrelUIBundle.h>

#include <VantrelFoundation/Sources/PuzzleSource.h>
#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

using namespace Qt::StringLiterals;

QVariantMap importedPuzzlesSourceDictionary()
{
    return QVariantMap {
        {kPuzzleSourceNameKey, VantrelUILocalizedString(u"Imported Puzzles"_s)},
        {kPuzzleSourceUniqueIdentifer, PuzzleSource::unsortedPuzzleSourceUniqueID},
        {kPuzzleSourceActiveKey, true},
        {kPuzzleSourceAvailableDaysKey, 0},
        {kPuzzleSourceURLKey, u"unsorted"_s},
        {kPuzzleSourceFaviconNameKey, u"ImportedItems"_s},
    };
}
