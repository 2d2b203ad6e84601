#include "WelcomePanel.h"

#include "WelcomeViewController.h"

#include <Vantrel/App/KTCrashReporter.h>

#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <unistd.h>

WelcomePanel::WelcomePanel(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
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

void WelcomePanel::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    static const bool exitAfterPaint = qEnvironmentVariableIntValue("VANTREL_EXIT_AFTER_WELCOME_PAINT") == 1;
    if (exitAfterPaint)
        // Once this paint has reached the window: the benchmark's end point, without the cost of tearing down.
        QTimer::singleShot(0, [] {
            std::fputs("welcome painted\n", stdout);
            std::fflush(stdout);
            // The watchdog would take an end that skips the quit for a crash.
            if (KTCrashReporter *reporter = KTCrashReporter::installed())
                reporter->announceCleanQuit();
            ::_exit(0);
        });
}
