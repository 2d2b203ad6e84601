/*
 * Carries a printing view's pages to a printer, with or without a panel in between. The
 * constructor sets up the printer, printPanel() builds the panel on demand and wires its signals,
 * and run() either shows that panel or prints directly. Preview requests draw through the view
 * onto the preview's printer, while a confirmed print goes through printPages() on the operation's
 * own printer. Both routes end in finish(), which reports the result once.
 */
#include <VantrelUI/Printing/PuzzlePrintOperation.h>

#include <VantrelUI/Logging.h>
#include <VantrelUI/Printing/PuzzlePrintPanel.h>

#include <Gridscape/Printing/MacPrintingView.h>

#include <Platform/UI/Windows/Sheets.h>

#include <QGuiApplication>
#include <QMarginsF>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

namespace
{

PuzzlePrintOperation::PrinterPreparer &printerPreparer()
{
    // One preparer shared by all operations; the constructor reads it, so a new one affects only
    // operations made afterwards.
    static PuzzlePrintOperation::PrinterPreparer preparer;
    return preparer;
}

} // namespace

PuzzlePrintOperation::PuzzlePrintOperation(MacPrintingView *view, const QPageLayout &pageLayout, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    if (pageLayout.isValid())
        m_printer->setPageLayout(pageLayout);
    // Runs after the page layout is set, so the preparer can still override it.
    if (printerPreparer())
        printerPreparer()(*m_printer);
}

PuzzlePrintOperation::~PuzzlePrintOperation()
{
    // The panel previews on this operation's printer: it must not outlive it.
    delete m_panel.data();
}

MacPrintingView *PuzzlePrintOperation::printingView() const
{
    return m_view;
}

void PuzzlePrintOperation::setPrinterPreparer(PrinterPreparer preparer)
{
    printerPreparer() = std::move(preparer);
}

PuzzlePrintPanel *PuzzlePrintOperation::printPanel()
{
    if (!m_showsPrintPanel)
        return nullptr;
    // No new panel is made once the run has finished, so callers must expect null then.
    if (!m_panel && !m_finished) {
        m_panel = new PuzzlePrintPanel(*m_printer);
        connect(m_panel, &PuzzlePrintPanel::paintRequested, this, [this](QPrinter *previewPrinter) {
            if (m_view && previewPrinter)
                m_view->print(*previewPrinter);
        });
        connect(m_panel, &PuzzlePrintPanel::printRequested, this, [this] {
            // The view is held weakly and may be gone by now, which counts as a failed print.
            const bool success = m_view && printPages(*m_view, *m_printer);
            if (!success)
                qCWarning(lcVantrelUI, "The puzzle could not be printed");
            if (m_panel)
                m_panel->finishPrinting(success);
        });
        // The panel also closes as Accepted after a failed print, so printed() is needed to tell
        // the two apart; Cancel gives Rejected and so false.
        connect(m_panel, &QDialog::finished, this, [this](int result) { finish(result == QDialog::Accepted && m_panel && m_panel->printed()); });
    }
    return m_panel;
}

void PuzzlePrintOperation::run(QWidget *window, std::function<void(PuzzlePrintOperation &, bool)> didRun)
{
    m_didRun = std::move(didRun);
    if (!m_showsPrintPanel) {
        const bool success = m_view && printPages(*m_view, *m_printer);
        finish(success);
        return;
    }
    PuzzlePrintPanel *panel = printPanel();
    if (!panel) {
        finish(false);
        return;
    }
    // Room for a legible page beside the options, within the screen.
    QSize size = panel->sizeHint().expandedTo(QSize(760, 600));
    if (QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect room = screen->availableGeometry();
        // A sheet drops from the top of its window's content.
        if (window)
            room.setTop(std::clamp(window->window()->geometry().top(), room.top(), room.bottom() - 200));
        size = size.boundedTo(room.size());
    }
    panel->resize(size);
    if (window) {
        platform::beginSheet(window, panel);
    } else {
        // Not open(): that would make it modal to a parent it does not have, blocking nothing.
        panel->setWindowModality(Qt::ApplicationModal);
        panel->show();
    }
}

void PuzzlePrintOperation::finish(bool success)
{
    if (m_finished)
        return;
    // Set before the callback runs, so a second call does nothing.
    m_finished = true;
    if (m_panel)
        m_panel->deleteLater();
    // Moved into a local first: the callback runs at most once, and no member is read after it.
    if (auto didRun = std::move(m_didRun))
        didRun(*this, success);
}

bool PuzzlePrintOperation::printPages(MacPrintingView &view, QPrinter &printer)
{
    const int pages = view.knowsPageRange();
    int first = 1;
    int last = pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(printer.fromPage(), 1);
        // The chosen range is cut to the pages that exist: with 5 pages, 2 to 9 prints 2 to 5,
        // while 6 to 9 leaves first above last and fails below. An end of 0 means up to the last
        // page.
        last = std::min(printer.toPage() > 0 ? printer.toPage() : pages, pages);
    }
    if (pages < 1 || first > last)
        return false;
    const PuzzlePrintConfig &config = view.printConfig();
    const QRectF printable = config.printableRect;
    // Turns the printable rectangle into margins: paper 600 wide with a printable area from 36 to
    // 564 gives 36 on both sides. A rectangle reaching past the paper gives 0, not a negative
    // margin.
    const QMarginsF margins(printable.left(), printable.top(), std::max<qreal>(config.paperSize.width() - printable.right(), 0),
        std::max<qreal>(config.paperSize.height() - printable.bottom(), 0));
    printer.setFullPage(false);
    // Set before the painter begins, since the page layout cannot be freely changed while a print
    // job is active.
    printer.setPageLayout(QPageLayout(QPageSize(config.paperSize, QPageSize::Point), QPageLayout::Portrait, margins, QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The painter's origin is the printable area's corner; one unit is one point.
    const qreal scale = printer.logicalDpiX() > 0 ? printer.logicalDpiX() / 72.0 : 1;
    for (int page = first; page <= last; ++page) {
        // begin() already opens the first page, so a new one is started only between pages.
        if (page > first && !printer.newPage())
            return false;
        // Without save and restore the scale would multiply from page to page: at 600 dpi it is
        // 8.33, and the second page would be drawn at about 69.
        painter.save();
        painter.scale(scale, scale);
        view.drawPage(painter, page);
        painter.restore();
    }
    return painter.end();
}
