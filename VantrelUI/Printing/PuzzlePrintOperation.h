#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QObject>
#include <QPageLayout>
#include <QPointer>

#include <functional>
#include <memory>

class MacPrintingView;
class PuzzlePrintPanel;
class QPrinter;
class QWidget;

/**
 * One print run of a printing view: with the print panel (preview, options, then the system's print dialog)
 * or straight to the printer. The panel is window-modal on the given window (a sheet) or, without one,
 * application-modal; either way run() returns at once and the completion hears later whether the pages were
 * printed. A run without the panel prints before run() returns. Main thread only.
 */
class VANTRELUI_EXPORT PuzzlePrintOperation : public QObject
{
    Q_OBJECT
public:
    /** Prepares the printer of each run before anything is shown or printed (tests send the pages to a PDF file). */
    using PrinterPreparer = std::function<void(QPrinter &printer)>;

    /** A run of \a view (not owned) on paper laid out as \a pageLayout. */
    PuzzlePrintOperation(MacPrintingView *view, const QPageLayout &pageLayout, QObject *parent = nullptr);
    ~PuzzlePrintOperation() override;

    /** Installs the printer preparer (empty: the printer as the system sets it up). */
    static void setPrinterPreparer(PrinterPreparer preparer);

    void setShowsPrintPanel(bool shows) { m_showsPrintPanel = shows; }
    bool showsPrintPanel() const { return m_showsPrintPanel; }
    /** The print panel, made for runs that show it (before run() so accessories can be added); else null. */
    PuzzlePrintPanel *printPanel();
    QPrinter &printer() { return *m_printer; }
    MacPrintingView *printingView() const;

    /**
     * Runs the operation: shows the panel on \a window (or on its own) or prints at once; \a didRun hears
     * whether the pages were printed. Called once.
     */
    void run(QWidget *window, std::function<void(PuzzlePrintOperation &operation, bool success)> didRun);

    /** Prints the view's pages on \a printer: its page range when one is chosen, else all. */
    static bool printPages(MacPrintingView &view, QPrinter &printer);

private:
    void finish(bool success);

    QPointer<MacPrintingView> m_view;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<PuzzlePrintPanel> m_panel;
    std::function<void(PuzzlePrintOperation &, bool)> m_didRun;
    bool m_showsPrintPanel = true;
    bool m_finished = false;
};
