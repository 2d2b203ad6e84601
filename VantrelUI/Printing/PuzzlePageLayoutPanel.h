#pragma once

#include <VantrelUI/Printing/PageSetupAccessoryList.h>
#include <VantrelUI/vantrelui_export.h>

#include <QList>
#include <QPageSetupDialog>
#include <QPointer>

class PageSetupViewController;
class QHBoxLayout;

/**
 * The page setup panel: the system's paper, orientation and margins settings with the document's print
 * options beside them. Accepting it with exec() writes the paper settings to the printer. Main thread only.
 */
class VANTRELUI_EXPORT PuzzlePageLayoutPanel : public QPageSetupDialog
{
    Q_OBJECT
public:
    /** A panel for \a printer (not owned; it must outlive the panel). */
    explicit PuzzlePageLayoutPanel(QPrinter *printer, QWidget *parent = nullptr);
    ~PuzzlePageLayoutPanel() override;

    /** Adds \a controller's view beside the paper settings (the panel keeps the controller). */
    void addAccessoryController(PageSetupViewController *controller);
    QList<PageSetupViewController *> accessoryControllers() const;

Q_SIGNALS:
    /** The panel is going: take the accessory views out now (connect directly) or they go with it. */
    void releasingAccessoryViews();

private:
    QHBoxLayout *m_columns = nullptr;
    PageSetupAccessoryList m_accessoryControllers;
};
