/*
 * Wraps one options view as a panel page and passes its change signal on, so that a panel needs to
 * listen only to the controller.
 */
#include <VantrelUI/Printing/PageSetupViewController.h>

#include <VantrelUI/Printing/MacPageSetupView.h>

using namespace Qt::StringLiterals;

PageSetupViewController::PageSetupViewController(QObject *parent)
    : platform::ViewController(parent)
{
}

PageSetupViewController::~PageSetupViewController() = default;

MacPageSetupView *PageSetupViewController::pageSetupView() const
{
    return isViewLoaded() ? qobject_cast<MacPageSetupView *>(const_cast<PageSetupViewController *>(this)->view()) : nullptr;
}

void PageSetupViewController::setPageSetupView(MacPageSetupView *view)
{
    // Drops the old connections while the old view can still be found; without this, setting the
    // same view twice would forward each change twice.
    if (MacPageSetupView *old = pageSetupView())
        disconnect(old, nullptr, this, nullptr);
    setView(view);
    if (view)
        connect(view, &CrosswordPageSetupView::previewAffectingValueChanged, this, &PageSetupViewController::previewAffectingValueChanged);
}

QSet<QString> PageSetupViewController::keyPathsForValuesAffectingPreview()
{
    // A list for callers only: the forwarding above hangs on the view's single signal, so a path
    // added here triggers nothing by itself.
    return {u"view.hasClues"_s, u"view.hasLetters"_s, u"view.printsPuzzleGrid"_s, u"view.gridLayoutPosition"_s, u"view.hasSolution"_s, u"view.inkValue"_s,
        u"view.inkValueForText"_s, u"view.usesSeparatePages"_s, u"view.forceFitToSinglePage"_s, u"view.clueSizePriority"_s, u"view.gridSizePriority"_s};
}
