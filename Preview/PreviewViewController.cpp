/*
 * Turns a puzzle file into a widget showing its printed page. A request is queued on the main
 * queue, where the file is read, a print view is made from a fixed configuration, and that view is
 * fitted into a container inside the root placard. The container comes from a layout function
 * registered by library and name, which hands it to the controller, so the view must be loaded
 * before the container is used. A std::exception thrown on the way reaches the completion as an
 * error.
 */
#include "PreviewViewController.h"

#include "PreviewStrings.h"

#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/Printing/MacPrintingView.h>
#include <Gridscape/Printing/PrintedGridRenderer.h>
#include <Gridscape/Printing/PuzzlePrintConfig.h>

#include <KTUIKit/Layout/KTLayoutConstraintUtilities.h>
#include <KTUIKit/Views/KTPlacard.h>

#include <KTFoundation/Errors/KTErrorUtilities.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <QApplication>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{
const QString LayoutName = u"PreviewViewController"_s;
const QString LayoutLibrary = u"VantrelPreview"_s;

// The root placard (the page) holds the container, which keeps the printed area inside the paper's margins.
QWidget *buildPreviewLayout(QObject *owner)
{
    auto *root = new KTPlacard;
    root->resize(PreviewViewController::PageSize.toSize());
    auto *container = new KTPlacard(root->contentView());
    platform::setTranslatesAutoresizingMaskIntoConstraints(container, false);
    const double margin = PreviewViewController::PageMargin;
    ktConstrainToSuperview(container, margin, margin, margin, margin);
    // With an owner of another type the container is not recorded, and showing a preview then ends
    // in an error.
    if (auto *controller = qobject_cast<PreviewViewController *>(owner))
        controller->setQuickLookContainerView(container);
    return root;
}
} // namespace

PreviewViewController::PreviewViewController(QObject *parent)
    : KTViewController(parent)
{
    // A layout already registered under this name is kept; registerDefaultLayout() would replace
    // it.
    if (!platform::LayoutRegistry::hasLayout(LayoutLibrary, LayoutName))
        registerDefaultLayout();
}

PreviewViewController::~PreviewViewController() = default;

void PreviewViewController::registerDefaultLayout()
{
    platform::LayoutRegistry::registerLayout(LayoutLibrary, LayoutName, &buildPreviewLayout);
}

QString PreviewViewController::nibName() const
{
    return LayoutName;
}

QString PreviewViewController::nibLibrary() const
{
    return LayoutLibrary;
}

PuzzlePrintConfig PreviewViewController::previewPrintConfig()
{
    QFont font(QApplication::font().family());
    font.setPointSizeF(12);
    const QRectF paper(QPointF(0, 0), PageSize);
    // The printed area is the paper less 24 points on each side: it starts at (24, 24) and
    // measures 570 by 752.
    return PuzzlePrintConfig(font, PageSize, paper.adjusted(PageMargin, PageMargin, -PageMargin, -PageMargin),
        {PuzzlePrintElement::grid, PuzzlePrintElement::gridUserLetters, PuzzlePrintElement::clues, PuzzlePrintElement::header},
        *gridPagePositionFromRawValue(2), true, 0, 0, 0.5, 0.65);
}

void PreviewViewController::preparePreviewOfFileAtURL(const QUrl &url, Completion completion)
{
    // The controller may be destroyed before the queued task runs. The guarded pointer is then
    // null, and the request is still answered, with an error.
    QPointer<PreviewViewController> self(this);
    platform::MainQueue::async([self, url, completion = std::move(completion)] {
        std::optional<platform::Error> error;
        if (!self) {
            error = ktSimpleErrorWithDescription(VantrelPreviewLocalizedString(u"Failed to load puzzle data for preview"_s));
        } else {
            try {
                error = self->showPreviewOfFileAtURL(url);
            } catch (const std::exception &) {
                // Nothing may leave a queued task; a failure past the reading still answers the request.
                error = ktSimpleErrorWithDescription(VantrelPreviewLocalizedString(u"Failed to load puzzle data for preview"_s));
            }
        }
        if (completion)
            completion(error);
    });
}

std::optional<platform::Error> PreviewViewController::showPreviewOfFileAtURL(const QUrl &url)
{
    platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());
    setPreferredContentSize(PageSize);
    const PuzzlePrintConfig config = previewPrintConfig();

    platform::Error readError;
    // A read failure arrives as a null puzzle with the cause in readError, so it can be reported
    // with its reason below.
    const std::shared_ptr<CrosswordPuzzle> puzzle
        = CrosswordPuzzleError::nullOnError([&] { return CrosswordPuzzle::fromLocalURL(url, std::nullopt); }, &readError);
    if (!puzzle) {
        // The reader's reason ("the file is truncated") says more to whoever reads the failure than the sentence.
        const QString reason = readError.localizedFailureReason();
        platform::Error error = ktSimpleErrorWithDescription(VantrelPreviewLocalizedString(u"Failed to load puzzle data for preview"_s));
        return reason.isEmpty() ? error : error.withUserInfoValue(platform::Error::LocalizedFailureReasonKey, reason);
    }

    // Asked for only once the puzzle is read, so an unreadable file adds no view. This call also
    // runs the layout that sets m_quickLookContainerView, so it must come before the container is
    // read.
    QWidget *root = view();
    // The grid is drawn by the grid view's own drawing, as on screen, on the image's own pixels: a thumbnail has a
    // few pixels a square, where a line between two pixels would turn into a pale pair.
    auto *page = new MacPrintingView(puzzle, config, std::make_shared<GridViewPrintedGridRenderer>(GridViewPrintedGridRenderer::LineAlignment::devicePixels));
    page->resize(PageSize.toSize());
    page->layoutView();
    if (auto *placard = qobject_cast<KTPlacard *>(root)) {
        placard->setFillColor(platform::Color::white());
        placard->setCornerRadius(PageCornerRadius);
        // Paper is white whatever the desktop's appearance.
        platform::Appearance::setAppearance(placard, platform::Appearance::named(platform::Appearance::Name::Light));
    }
    KTPlacard *container = m_quickLookContainerView;
    if (!container) {
        // The page has no parent yet, so nothing else would delete it; once it is placed in the
        // container, the container owns it.
        delete page;
        return ktSimpleErrorWithDescription(VantrelPreviewLocalizedString(u"Failed to load puzzle data for preview"_s));
    }
    // Settles the container's size first, because the page takes its geometry from
    // container->rect().
    platform::layoutSubtreeIfNeeded(root);
    page->setParent(container);
    page->setGeometry(container->rect());
    platform::setTranslatesAutoresizingMaskIntoConstraints(page, false);
    ktConstrainToFillSuperview(page);
    // QWidget::setParent() hides the widget, and a hidden child is left out when the root is
    // rendered.
    page->show();
    // Applies the new fill constraints now, so the page has its final layout when the completion
    // runs and a caller can draw it straight away.
    platform::layoutSubtreeIfNeeded(root);
    return std::nullopt;
}
