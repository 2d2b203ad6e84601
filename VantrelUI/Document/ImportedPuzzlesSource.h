#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QVariantMap>

/**
 * The "Imported Puzzles" pseudo-source in its property-list form: the source that puzzles opened from foreign
 * formats are filed under. A new dictionary on every call with exactly six entries: "Name" (localized
 * "Imported Puzzles"), "UniqueIdentifier" (the unsorted source's identifier), "Active" true, "Available" 0,
 * "PuzzleURLTemplate" "unsorted" and "FaviconName" "ImportedItems".
 */
VANTRELUI_EXPORT QVariantMap importedPuzzlesSourceDictionary();
