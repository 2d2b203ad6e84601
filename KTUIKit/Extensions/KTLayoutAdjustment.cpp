#include "KTLayoutAdjustment.h"

#include <KTUIKit/Extensions/KTDynamicSizing.h>

#include <QtWidgets/QWidget>

#include <cmath>

KTLayoutAdjustment::~KTLayoutAdjustment() = default;

void KTLayoutAdjustment::applyToView(QWidget *) { }

void KTLayoutAdjustment::applyToWindow(QWidget *) { }

KTLayoutResizeAdjustment::KTLayoutResizeAdjustment()
    : KTLayoutResizeAdjustment(AnchoredTopLeft)
{
}

KTLayoutResizeAdjustment::KTLayoutResizeAdjustment(int resizeOptions)
    : m_resizeOptions(resizeOptions)
{
}

void KTLayoutResizeAdjustment::applyToView(QWidget *view)
{
    const int heightDelta = int(std::lround(m_heightDelta));
    const int widthDelta = int(std::lround(m_widthDelta));
    QRect frame = view ? view->geometry() : QRect();
    frame.setHeight(frame.height() + heightDelta);
    frame.setWidth(frame.width() + widthDelta);
    // Without the top-left anchor the bottom edge stays, unless the container grows with the view (its
    // bottom then moves down together with the view's).
    if (!anchoredTopLeft() && !adjustsContainerSize())
        frame.moveTop(frame.y() - heightDelta);
    QList<platform::ViewAnimationDescription> descriptions;
    if (view)
        descriptions.append(ktDictionaryForAnimatingSetFrame(view, frame));
    if (adjustsContainerSize() && view) {
        QWidget *outermost = view;
        while (outermost->parentWidget())
            outermost = outermost->parentWidget();
        // A view in a window on screen resizes the window; a hierarchy not yet shown resizes its root view.
        if (outermost != view && outermost->isVisible()) {
            ktAdjustWindowHeight(outermost, heightDelta, widthDelta, animates(), anchoredTopLeft());
        } else {
            if (outermost != view) {
                QRect outer = outermost->geometry();
                outer.setSize(outer.size() + QSize(widthDelta, heightDelta));
                descriptions.append(ktDictionaryForAnimatingSetFrame(outermost, outer));
            }
        }
    }
    if (animates())
        ktAnimateViewResizings(descriptions);
    else
        ktAnimateViewResizings(descriptions, 0);
}
