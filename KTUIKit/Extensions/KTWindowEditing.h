#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QPointF>
#include <QSizeF>

#include <functional>

class QWidget;

/**
 * Commits the editing in progress in \a window: the window takes first-responder status from the focus
 * widget (which commits its edit), forcibly when the widget refuses. Nothing happens without a focus widget
 * or when web content has the focus (its editing is the page's business). Always answers true.
 */
KTUIKIT_EXPORT bool ktEndAllEditing(QWidget *window);

/**
 * Commits editing like ktEndAllEditing(), runs \a closure (when given), then gives the focus back to the
 * widget that had it (the window itself when none had) and puts its selection back: all the text when all
 * of it was selected, else the saved selection, a part reaching past the new end becoming the caret at the
 * end. When web content had the focus, the page is asked to restore its own selection instead.
 */
KTUIKIT_EXPORT void endAllEditingPreservingFirstResponder(QWidget *window, const std::function<void()> &closure);
KTUIKIT_EXPORT void ktEndAllEditingPreservingFirstResponder(QWidget *window);

/** A size or point converted to the window's backing pixels, as the origin of a 1 × 1 rectangle. */
KTUIKIT_EXPORT QSizeF ktConvertToBacking(const QWidget *window, QSizeF size);
KTUIKIT_EXPORT QPointF ktConvertToBacking(const QWidget *window, QPointF point);
