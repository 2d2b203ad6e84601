/*
 * Turns a placard into a status bar through two constructor settings.
 */
#include "KTStatusBarView.h"

KTStatusBarView::KTStatusBarView(QWidget *parent)
    : KTPlacard(parent)
{
    setFillColor(std::nullopt);
    setTopBorderWidth(1);
}

KTStatusBarView::~KTStatusBarView() = default;
