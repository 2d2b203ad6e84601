#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QStringList>

/**
 * What reading an Across Lite file leaves out or mends, which writing the puzzle back over the file would make
 * final: bytes before the header or after the last section, texts or clues the file cuts short, text not valid
 * in the file's encoding, sections cut short by their stated length, of a tag the reader does not know, given
 * twice, or of a size that does not fit the grid. Each is a short phrase for people ("the clues are cut
 * short"), in file order; the list is empty for a file whose every byte the reader uses.
 *
 * What the format allows and a writer merely writes another way (a version number, checksums, a missing notes
 * text) is no loss. For data that is no Across Lite file at all the answer is empty too: the reader refuses it.
 */
VANTRELFOUNDATION_EXPORT QStringList acrossLiteReadingLosses(const QByteArray &data);
