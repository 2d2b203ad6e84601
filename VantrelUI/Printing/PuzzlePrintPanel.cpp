/*
 * Shows a live preview beside the option pages and leads the user from there to the printer
 * dialog. It draws and prints nothing itself: paintRequested asks its listener to paint the
 * preview, and printRequested asks it to print once a printer is accepted. The listener must then
 * call finishPrinting(), which records the outcome and closes the panel. The printer is held by
 * reference and has to outlive the panel.
 */
#include <VantrelUI/Printing/PuzzlePrintPanel.h>

#include <VantrelUI/Printing/PageSetupViewController.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

PuzzlePrintPanel::PrintDialogRunner &printDialogRunner()
{
    // Shared by all panels; while it is empty, the system dialog is used.
    static PuzzlePrintPanel::PrintDialogRunner runner;
    return runner;
}

void runPrintDialog(QPrinter &printer, QWidget *parent, std::function<void(bool)> done)
{
    auto *dialog = new QPrintDialog(&printer, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The page count is not known here, so the limit is wide and
    // PuzzlePrintOperation::printPages() cuts the range to the real pages.
    dialog->setMinMax(1, 9999);
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
    // Returns at once; the answer arrives through the finished() connection above, and the dialog
    // then deletes itself.
    dialog->open();
}

} // namespace

PuzzlePrintPanel::PuzzlePrintPanel(QPrinter &printer, QWidget *parent)
    : QDialog(parent)
    , m_printer(printer)
{
    setObjectName(u"PuzzlePrintPanel"_s);
    setWindowTitle(VantrelUILocalizedString(u"Print"_s));
    auto *layout = new QVBoxLayout(this);
    m_columns = new QHBoxLayout;
    m_columns->setSpacing(12);
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setObjectName(u"printPreview"_s);
    m_preview->setMinimumSize(280, 340);
    m_preview->fitInView();
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *previewPrinter) {
        // Counts each paint request of the preview, before the listener draws.
        ++m_previewGenerations;
        Q_EMIT paintRequested(previewPrinter);
    });
    m_columns->addWidget(m_preview, 1);
    layout->addLayout(m_columns, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(VantrelUILocalizedString(u"Cancel"_s));
    m_cancelButton->setObjectName(u"cancelButton"_s);
    // Keeps Cancel from becoming the default button when it has the focus, so Return stays with
    // Print.
    m_cancelButton->setAutoDefault(false);
    m_printButton = new QPushButton(VantrelUILocalizedString(u"Print…"_s));
    m_printButton->setObjectName(u"printButton"_s);
    m_printButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_printButton);
    layout->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_printButton, &QPushButton::clicked, this, &PuzzlePrintPanel::choosePrinterAndPrint);
}

PuzzlePrintPanel::~PuzzlePrintPanel()
{
    // The option pages are still children of this panel here; the base destructor deletes whatever
    // has not been taken out.
    Q_EMIT releasingAccessoryViews();
}

void PuzzlePrintPanel::setPrintDialogRunner(PrintDialogRunner runner)
{
    printDialogRunner() = std::move(runner);
}

void PuzzlePrintPanel::addAccessoryController(PageSetupViewController *controller)
{
    if (!controller)
        return;
    m_accessoryControllers.add(controller, this, m_columns);
    connect(controller, &PageSetupViewController::previewAffectingValueChanged, this, [this] {
        // Comes before the refresh so that directly connected listeners can take over the new
        // options before the preview is painted again.
        Q_EMIT optionsChanged();
        refreshPreview();
    });
}

QList<PageSetupViewController *> PuzzlePrintPanel::accessoryControllers() const
{
    return m_accessoryControllers.controllers();
}

void PuzzlePrintPanel::refreshPreview()
{
    m_preview->updatePreview();
}

void PuzzlePrintPanel::choosePrinterAndPrint()
{
    if (m_choosingPrinter)
        return;
    // Set before the runner is called, because a runner may answer at once and clear it again; a
    // second click in between is ignored.
    m_choosingPrinter = true;
    // The weak pointer covers a panel deleted while the dialog is open. A declined dialog only
    // clears the flag, so the panel stays open for another try.
    auto done = [self = QPointer(this)](bool accepted) {
        if (!self)
            return;
        self->m_choosingPrinter = false;
        if (accepted)
            Q_EMIT self->printRequested();
    };
    if (printDialogRunner())
        printDialogRunner()(m_printer, this, std::move(done));
    else
        runPrintDialog(m_printer, this, std::move(done));
}

void PuzzlePrintPanel::finishPrinting(bool success)
{
    // Must be set before done(), whose finished() signal makes the operation read it.
    m_printed = success;
    done(QDialog::Accepted);
}
