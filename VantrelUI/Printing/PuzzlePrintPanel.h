#pragma once

#include <VantrelUI/Printing/PageSetupAccessoryList.h>
#include <VantrelUI/vantrelui_export.h>

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class PageSetupViewController;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
class QHBoxLayout;

/**
 * The print panel: a live preview of the pages beside the document's print options, Cancel, and "Print…",
 * which goes on to the system's print dialog for the printer, the pages and the copies. Options that a preview
 * shows refresh it as they change (after the owner has brought its printing views up to date, see
 * optionsChanged()). The panel ends with Accepted once the pages went to the printer (printed() says whether
 * that worked) and with Rejected when cancelled. Main thread only.
 */
class VANTRELUI_EXPORT PuzzlePrintPanel : public QDialog
{
    Q_OBJECT
public:
    /**
     * Asks for the printer and pages on \a printer and calls \a done with whether the user went on. The
     * default shows QPrintDialog window-modally on \a parent; tests install one that answers at once.
     */
    using PrintDialogRunner = std::function<void(QPrinter &printer, QWidget *parent, std::function<void(bool accepted)> done)>;

    /** A panel previewing on \a printer (not owned; it must outlive the panel). */
    explicit PuzzlePrintPanel(QPrinter &printer, QWidget *parent = nullptr);
    ~PuzzlePrintPanel() override;

    /** Replaces the print dialog step (empty: QPrintDialog). */
    static void setPrintDialogRunner(PrintDialogRunner runner);

    /** Adds \a controller's view beside the preview (the panel keeps the controller). */
    void addAccessoryController(PageSetupViewController *controller);
    QList<PageSetupViewController *> accessoryControllers() const;

    QPrintPreviewWidget *previewWidget() const { return m_preview; }
    QPushButton *printButton() const { return m_printButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    /** How many times the preview has been laid out. */
    int previewGenerationCount() const { return m_previewGenerations; }

    /** Lays the preview out again now. */
    void refreshPreview();
    /** "Print…": the print dialog, then printRequested(). */
    void choosePrinterAndPrint();
    /** Ends the panel after printing: Accepted, with whether the pages went out. */
    void finishPrinting(bool success);
    bool printed() const { return m_printed; }

Q_SIGNALS:
    /** The preview wants the pages drawn on \a printer. */
    void paintRequested(QPrinter *printer);
    /** A previewed option changed; handlers update what the preview draws before it is laid out again. */
    void optionsChanged();
    /** The user chose a printer; the owner prints on the panel's printer and calls finishPrinting(). */
    void printRequested();
    /**
     * The panel is going: the accessory views it shows must be taken out now (connect directly) or they go
     * with it.
     */
    void releasingAccessoryViews();

private:
    QPrinter &m_printer;
    QPrintPreviewWidget *m_preview = nullptr;
    QHBoxLayout *m_columns = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    PageSetupAccessoryList m_accessoryControllers;
    int m_previewGenerations = 0;
    bool m_printed = false;
    bool m_choosingPrinter = false;
};
