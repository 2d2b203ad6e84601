#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>

/**
 * The markup a clue legitimately carries, and nothing else, from HTML that came with a downloaded puzzle.
 *
 * Kept: text (character references as written, stray "<", ">" and "&" escaped), the inline formatting
 * elements b, strong, i, em, u, s, strike, del, ins, sub, sup, small, big, tt, code and span without
 * attributes, br, and img with an http, https or data:image (PNG, GIF, JPEG, WebP, SVG) source and its alt, title, width and height.
 * Dropped with their content: script, style and the other elements whose content is not text to show
 * (iframe, object, embed, svg, math, template, noscript, textarea, title). Every other element loses its
 * tags and keeps its text; comments, doctype and processing instructions go. Elements left open are
 * closed at the end and closing tags without an open element are dropped, so the result cannot close
 * markup it is placed into. Attribute values are written in double quotes, escaped.
 *
 * Applying it to its own result changes nothing.
 */
VANTRELFOUNDATION_EXPORT QString sanitizedClueMarkup(const QString &html);

/** Plain text for HTML element content: "&", "<" and ">" escaped. */
VANTRELFOUNDATION_EXPORT QString escapedHTMLText(const QString &text);
