#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Controllers/KTViewController.h>

#include <Platform/UI/Controls/Button.h>

#include <QtCore/QPointer>

/**
 * A title-bar accessory holding one push button, whose title, target and action the owner sets through the
 * controller. The view is the layout "KTWindowTitleButtonViewController" of the kit, built in code. A title,
 * target or action written before the view exists is kept and applied when it loads; after that each write goes
 * to the button at once, and a new title lays the view out again so the accessory takes the title's width.
 * Main thread only.
 */
class KTUIKIT_EXPORT KTWindowTitleButtonViewController : public KTViewController
{
    Q_OBJECT
public:
    explicit KTWindowTitleButtonViewController(QObject *parent = nullptr);
    /** The name and library are ignored: the controller always loads its own layout. */
    KTWindowTitleButtonViewController(const QString &nibName, const QString &nibLibrary, QObject *parent = nullptr);
    ~KTWindowTitleButtonViewController() override;

    QString nibName() const override;
    QString nibLibrary() const override;

    /** The layout's button (weakly held), null before the view loads. */
    platform::Button *button() const { return m_button; }
    void setButton(platform::Button *button) { m_button = button; }
    QString buttonTitle() const { return m_buttonTitle; }
    void setButtonTitle(const QString &title);
    QObject *buttonTarget() const { return m_buttonTarget; }
    void setButtonTarget(QObject *target);
    /** The action name; without a target it goes through the responder chain. */
    QString buttonAction() const { return m_buttonAction; }
    void setButtonAction(const QString &action);

protected:
    void viewDidLoad() override;

private:
    void layOutView();

    QPointer<platform::Button> m_button;
    QString m_buttonTitle;
    QPointer<QObject> m_buttonTarget;
    QString m_buttonAction;
};

/**
 * Places \a controller's view at the right end of a band just under \a window's title bar (no Qt program can put
 * a widget into the title bar itself): in the top-right corner of the window's menu bar when it has one, else in
 * a strip of its own at the top of the window. False when the window has no layout to hold a strip.
 */
KTUIKIT_EXPORT bool ktAddTitlebarAccessoryViewController(QWidget *window, KTViewController *controller);
