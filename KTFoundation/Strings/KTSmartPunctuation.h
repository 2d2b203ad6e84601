#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>

/**
 * The text with straight quotes turned into typographic ones (opening or closing by what is
 * around them; an apostrophe before a decade such as '90s closes), "--" into an em dash, "..."
 * into an ellipsis and the "x" between two numbers ("15 x 15") into a multiplication sign.
 * The rules are compiled once, on first use, safely from any thread.
 */
KTFOUNDATION_EXPORT QString ktStringBySmarteningPunctuation(const QString &text);
