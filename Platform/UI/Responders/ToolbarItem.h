#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtCore/QList>
#include <QtWidgets/QWidgetAction>

class QToolBar;

namespace platform
{

/**
 * An item of a QToolBar: an action with an identifier, a label (its text, also shown under the item), a
 * palette label (its name where items are chosen) and optionally a view that stands for it in the toolbar (the
 * action's default widget, owned by the item). validateToolbarItems() calls validate() on every item that sits
 * in a toolbar. Main thread only.
 */
class PLATFORMUI_EXPORT ToolbarItem : public QWidgetAction
{
    Q_OBJECT
public:
    explicit ToolbarItem(const QString &identifier, QObject *parent = nullptr);
    ~ToolbarItem() override;

    QString itemIdentifier() const { return m_identifier; }
    QString label() const { return text(); }
    /** Sets the text and the icon text. */
    void setLabel(const QString &label);
    QString paletteLabel() const { return m_paletteLabel; }
    void setPaletteLabel(const QString &label) { m_paletteLabel = label; }
    /** The view shown in the toolbar instead of a tool button, or null. */
    QWidget *view() const { return defaultWidget(); }
    /** Takes ownership of \a view. Set it before the item is added to a toolbar. */
    void setView(QWidget *view) { setDefaultWidget(view); }

    /** Decides whether the item is enabled; the default validates its bound action (validateItem()). */
    virtual void validate();

    /** The items that sit in some toolbar now. */
    static QList<ToolbarItem *> itemsInToolbars();

private:
    QString m_identifier;
    QString m_paletteLabel;
};

} // namespace platform
