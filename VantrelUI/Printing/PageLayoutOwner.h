#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QObject>
#include <QPointer>

class MacPageSetupView;
class QWidget;

/**
 * The owner the layout "CrosswordPageSetup" is loaded with: it keeps the print options view for the
 * document's life. Between panels the view rests on a hidden holder widget of the owner, so that a panel or
 * view controller that lets go of it never deletes it; the owner deletes it when it goes. Main thread only.
 */
class VANTRELUI_EXPORT PageLayoutOwner : public QObject
{
    Q_OBJECT
public:
    explicit PageLayoutOwner(QObject *parent = nullptr);
    ~PageLayoutOwner() override;

    /** Loads the layout "CrosswordPageSetup" with this owner; the view is then pageSetupView(). */
    void loadPageSetupLayout();

    /** The options view (the layout's outlet), or null before the layout is loaded. */
    MacPageSetupView *pageSetupView() const;
    /** Takes \a view and puts it on the holder. */
    void setPageSetupView(MacPageSetupView *view);
    /** Gives the view back to the holder when a panel is done with it (it is hidden). */
    void reclaimPageSetupView();

private:
    QWidget *m_holder = nullptr;
    QPointer<MacPageSetupView> m_pageSetupView;
};
