#pragma once

#include <QObject>

class QWidget;

namespace platform::detail
{

/**
 * The one application-wide event filter of the interface layer. It records the current event, validates
 * menus before they show and shortcuts before they fire, applies window settings when a top-level window is
 * shown, and notices palette (appearance) and activation changes. It is installed when the application
 * object is created (or at the first call of ensureApplicationEventFilter() after that).
 */
class ApplicationEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationEventFilter(QObject *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/**
 * Tells the responder chain that the keyboard focus moved from \a old to \a now: when a menu bar takes it for
 * keyboard navigation, the items still act on the widget it came from.
 */
void noteFocusChange(QWidget *old, QWidget *now);

/** Installs the filter on the application object once; does nothing without one. */
void ensureApplicationEventFilter();

} // namespace platform::detail
