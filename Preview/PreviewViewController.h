#pragma once

#include <VantrelPreview/vantrelpreview_export.h>

#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Views/KTPlacard.h>

#include <Platform/Core/Errors/Error.h>

#include <QPointer>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <optional>

struct PuzzlePrintConfig;

/**
 * Shows a puzzle file as the first printed page of the puzzle, on a white page with rounded corners: what a
 * file manager shows as the file's preview. The view comes from the layout "PreviewViewController" of this
 * library: a root placard holding the container placard (quickLookContainerView()) into which the page goes.
 * Main thread only.
 */
class VANTRELPREVIEW_EXPORT PreviewViewController : public KTViewController
{
    Q_OBJECT
public:
    /** The page in points: the paper of the print configuration. */
    static constexpr QSizeF PageSize {618, 800};
    /** The radius of the page's corners, in points. */
    static constexpr double PageCornerRadius = 6;
    /** The margin between the paper's edge and the printed area, in points. */
    static constexpr double PageMargin = 24;

    /** Answered once per request: no error when the page is shown, else why not. */
    using Completion = std::function<void(const std::optional<platform::Error> &error)>;

    explicit PreviewViewController(QObject *parent = nullptr);
    ~PreviewViewController() override;

    QString nibName() const override;
    QString nibLibrary() const override;

    /** The placard the printed page is placed in: set by the layout, null until the view is built. */
    KTPlacard *quickLookContainerView() const { return m_quickLookContainerView; }
    void setQuickLookContainerView(KTPlacard *container) { m_quickLookContainerView = container; }

    QSizeF preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(QSizeF size) { m_preferredContentSize = size; }

    /** The fixed configuration the page is printed with (the application font's family at 12 points). */
    static PuzzlePrintConfig previewPrintConfig();

    /**
     * Reads the puzzle at \a url and shows its first printed page. Returns at once: the work runs in one task on
     * the main queue, which calls \a completion exactly once, with the error "Failed to load puzzle data for
     * preview" when the file is no readable puzzle (and then adds no view).
     */
    void preparePreviewOfFileAtURL(const QUrl &url, Completion completion);

    /** (Re)registers the layout this controller loads, replacing any other registered under its name. */
    static void registerDefaultLayout();

private:
    std::optional<platform::Error> showPreviewOfFileAtURL(const QUrl &url);

    QPointer<KTPlacard> m_quickLookContainerView;
    QSizeF m_preferredContentSize;
};
