#pragma once

// Making a test's window the active one, as the window system would when the person clicks it.

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace vantrel::test
{

/** Shows \a window and makes it the application's active window; false when it did not become active. */
[[nodiscard]] inline bool makeWindowActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

} // namespace vantrel::test
