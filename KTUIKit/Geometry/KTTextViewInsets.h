#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/Geometry/KTGeometry.h>

class QAbstractTextDocumentLayout;
class QPlainTextEdit;
class QTextDocument;
class QTextEdit;
class QTextFrame;

// The text container inset of a text view as edge insets, and its text objects. The inset has a width (left
// and right) and a height (top and bottom), kept as the margins of the document's root frame: reading gives
// top = bottom = the height and left = right = the width; writing takes the width from `left` and the height
// from `top` (right and bottom are not used).

KTUIKIT_EXPORT KTEdgeInsets textContainerInsets(const QTextEdit *textView);
KTUIKIT_EXPORT void setTextContainerInsets(QTextEdit *textView, const KTEdgeInsets &insets);
/**
 * For a plain-text view the same values are kept, but its layout has one margin for all four sides: the
 * width (left inset) is what it shows.
 */
KTUIKIT_EXPORT KTEdgeInsets textContainerInsets(const QPlainTextEdit *textView);
KTUIKIT_EXPORT void setTextContainerInsets(QPlainTextEdit *textView, const KTEdgeInsets &insets);

/** The text view's document, its layout and its root frame; each may be absent. */
KTUIKIT_EXPORT QTextDocument *optionalTextStorage(const QTextEdit *textView);
KTUIKIT_EXPORT QAbstractTextDocumentLayout *optionalLayoutManager(const QTextEdit *textView);
KTUIKIT_EXPORT QTextFrame *optionalTextContainer(const QTextEdit *textView);
KTUIKIT_EXPORT QTextDocument *optionalTextStorage(const QPlainTextEdit *textView);
KTUIKIT_EXPORT QAbstractTextDocumentLayout *optionalLayoutManager(const QPlainTextEdit *textView);
KTUIKIT_EXPORT QTextFrame *optionalTextContainer(const QPlainTextEdit *textView);
