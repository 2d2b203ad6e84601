#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QDialog>
#include <QPointer>

#include <optional>

class WelcomeViewController;

/**
 * The welcome window's frameless dialog: it has no title bar, so pressing anywhere on its background moves
 * it (through the window system where it can, else by following the pointer), and it can take the keyboard
 * like any window. Escape or a close request from the window system counts as the cancel button.
 *
 * For the start-up benchmark, VANTREL_EXIT_AFTER_WELCOME_PAINT=1 makes the process print "welcome painted"
 * and end as soon as the panel has painted once.
 */
class VANTRELAPP_EXPORT WelcomePanel : public QDialog
{
    Q_OBJECT
public:
    explicit WelcomePanel(QWidget *parent = nullptr);

    void setViewController(WelcomeViewController *controller) { m_viewController = controller; }
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<WelcomeViewController> m_viewController;
    std::optional<QPoint> m_dragOffset;
};
