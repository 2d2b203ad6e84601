#include "WelcomePanel.h"

#include "WelcomeViewController.h"

#include <QMouseEvent>
#include <QWindow>

WelcomePanel::WelcomePanel(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
}

void WelcomePanel::reject()
{
    if (m_viewController)
        m_viewController->stopModalAndCancel();
    else
        QDialog::reject();
}

void WelcomePanel::mousePressEvent(QMouseEvent *event)
{
    // Only presses that no control took reach the panel: they land on its background.
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    if (windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void WelcomePanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void WelcomePanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragOffset.reset();
    QDialog::mouseReleaseEvent(event);
}
