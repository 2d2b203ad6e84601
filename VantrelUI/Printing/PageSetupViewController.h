#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <Platform/UI/Controllers/ViewController.h>

#include <QSet>
#include <QString>
#include <QVariantMap>

class MacPageSetupView;

/**
 * Presents the print options view on a print or page setup panel and tells the panel which option changes
 * refresh its preview: previewAffectingValueChanged() fires on each change of one of
 * keyPathsForValuesAffectingPreview(). A new controller wraps the document's one view for each panel.
 * Main thread only.
 */
class VANTRELUI_EXPORT PageSetupViewController : public platform::ViewController
{
    Q_OBJECT
public:
    explicit PageSetupViewController(QObject *parent = nullptr);
    ~PageSetupViewController() override;

    /** The options view (set with setPageSetupView()), or null. */
    MacPageSetupView *pageSetupView() const;
    /** Makes \a view the controller's view; its changes are forwarded from now on. */
    void setPageSetupView(MacPageSetupView *view);

    /** The panel's summary lines for these options: none. */
    QList<QVariantMap> localizedSummaryItems() const { return {}; }
    /** The eleven options a preview shows ("view.hasClues", …, "view.gridSizePriority"). */
    static QSet<QString> keyPathsForValuesAffectingPreview();

Q_SIGNALS:
    /** One of the options a preview shows changed. */
    void previewAffectingValueChanged();
};
