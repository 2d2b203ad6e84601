#pragma once

// An open pop-up menu over an active window, with keys typed through the window system's path (the menu's
// window), so that the pop-up's keyboard grab and the shortcut overrides take part as they do for a person.

#include <KTUIKit/Menus/KTPostedKeyEventFilter.h>

#include <Platform/UI/Events/KeyEvent.h>

#include <tests/support/ActiveWindow.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vantrel::test
{

/** A posted-key filter's delegate noting each key it is asked about ("<name> down|up <key name>"); it lets keys through unless told not to. */
class RecordingKeyDelegate : public QObject, public KTPostedKeyEventFilterDelegate
{
public:
    RecordingKeyDelegate(QString name, QStringList *log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    bool eventFilterWillDeliverEvent(KTPostedKeyEventFilter &, const platform::KeyEvent &event) override
    {
        const bool up = event.type == platform::KeyEvent::Type::KeyUp;
        m_log->append(QStringLiteral("%1 %2 %3").arg(m_name, up ? QStringLiteral("up") : QStringLiteral("down"), QKeySequence(event.keyCode).toString()));
        return passes;
    }
    bool passes = true;

private:
    QString m_name;
    QStringList *m_log;
};

/**
 * A window with a menu bar and a menu to pop up over it. The bar's Edit menu has an application-wide item whose
 * shortcut is Ctrl+A: the one kind of item whose shortcut fires while a pop-up menu has the keyboard.
 */
class OpenMenuTest : public ::testing::Test
{
protected:
    OpenMenuTest()
    {
        auto *bar = new QMenuBar(&host);
        selectAllShortcut = bar->addMenu(QStringLiteral("Edit"))->addAction(QStringLiteral("Select Everything"));
        selectAllShortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        selectAllShortcut->setShortcutContext(Qt::ApplicationShortcut);
    }

    void TearDown() override
    {
        menu.hide();
        QApplication::processEvents();
    }

    /** Shows the host window and pops the menu up over it. */
    void openMenu()
    {
        host.resize(400, 300);
        ASSERT_TRUE(makeWindowActive(&host));
        menu.popup(host.mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    }

    /** A press and release of \a key, delivered to the menu's window as the window system delivers them. */
    void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(menu.windowHandle(), key, modifiers); }

    QWidget host;
    QMenu menu {&host};
    QAction *selectAllShortcut = nullptr;
};

} // namespace vantrel::test
