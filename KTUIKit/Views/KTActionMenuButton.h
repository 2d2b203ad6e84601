#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Views/LayoutHooks.h>

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

class KTActionMenuButton;

/** Supplies an action-menu button's menu each time it opens; null leaves the button's own menu in use. */
class KTUIKIT_EXPORT KTActionMenuButtonDelegate
{
public:
    virtual ~KTActionMenuButtonDelegate();
    virtual QMenu *menuForActionButton(KTActionMenuButton *button) = 0;
};

/**
 * A pull-down button drawn as its bare image (no bezel, no arrow, no title): a press opens its menu at once,
 * and choosing an item never changes what the button shows. A disabled button shows its image dimmed. The
 * delegate (a QObject that implements KTActionMenuButtonDelegate, held weakly) is asked for the menu every
 * time the menu opens. Main thread only.
 */
class KTUIKIT_EXPORT KTActionMenuButton : public QToolButton, public platform::LayoutHooks
{
    Q_OBJECT
public:
    explicit KTActionMenuButton(QWidget *parent = nullptr);
    ~KTActionMenuButton() override;

    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    /** The button's own menu, used when the delegate supplies none. */
    QMenu *ownMenu() const { return m_ownMenu; }
    void setOwnMenu(QMenu *menu) { m_ownMenu = menu; }
    /** The menu the next press opens: the delegate's, else the button's own. */
    QMenu *effectiveMenu();

    void setImage(const QIcon &image) { setIcon(image); }

    QMarginsF alignmentRectInsets() const override { return {}; }

protected:
    /** Sets up the pull-down; subclasses add to it (the gear button sets its image). */
    virtual void performPostInstantiationConfiguration();
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<QObject> m_delegate;
    QPointer<QMenu> m_ownMenu;
};
