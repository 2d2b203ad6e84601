#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QMenuBar>

class QMenu;

/**
 * The application's main menu: one model shown in the menu bar of every top-level window. The model is a
 * QMenu whose items each carry one top-level menu as submenu (the application menu first, Help last); a
 * KTMainMenuBar shows those items and follows every later change of the model. Main thread only.
 */
KTUIKIT_EXPORT QMenu *ktMainMenu();
/** The Help menu: the main menu's last submenu whose item is marked with ktMarkAsHelpMenu(), or null. */
KTUIKIT_EXPORT QMenu *ktHelpMenu();
/** Marks \a menu as the Help menu. */
KTUIKIT_EXPORT void ktMarkAsHelpMenu(QMenu *menu);

/** A window's menu bar showing the main menu. */
class KTUIKIT_EXPORT KTMainMenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit KTMainMenuBar(QWidget *parent = nullptr);
    ~KTMainMenuBar() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
};
