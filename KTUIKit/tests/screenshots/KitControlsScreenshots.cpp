// Screenshots of the kit's smaller controls in the light and dark appearances: a row of radial progress cells
// (empty, a quarter, a half, full, full with an overlay image), a toolbar of adapting buttons (a glyph forced to
// a template while dark, two coloured images) with a search field, over a text view and a status bar; shortcut
// recorders idle, recording (confirm button) and differing from their default (restore button); windows with the
// title-bar button, with and without a menu bar; a token field with three tokens and its completion pop-up. Run under Xvfb by scripts/screenshots (once per
// scale); the PNGs go to the folder given with --output.

#include "KitScreenshotSupport.h"

#include <KTUIKit/Controllers/KTWindowTitleButtonViewController.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Text/KTHotKeyTextField.h>
#include <KTUIKit/Text/KTTokenField.h>
#include <KTUIKit/Views/KTRadialProgressCell.h>
#include <KTUIKit/Views/KTStatusBarView.h>
#include <KTUIKit/Views/KTToolbarItem.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Controls/SearchField.h>
#include <Platform/UI/Controls/TextField.h>

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolBar>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Draws one radial cell in its whole rectangle, as a table row would.
class RadialView : public QWidget
{
public:
    RadialView(double value, const QImage &overlay)
    {
        m_cell.setDoubleValue(value);
        m_cell.setDrawsWhenEmpty(true);
        m_cell.setProgressCompletedOverlayImage(overlay);
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_cell.drawInteriorWithFrame(painter, QRectF(rect()), this);
    }

private:
    KTRadialProgressCell m_cell;
};

// A strip along the bottom of a window holding a status bar with a line of text.
class StatusStrip : public QWidget
{
public:
    StatusStrip()
    {
        m_bar = new KTStatusBarView(this);
        m_text = platform::TextField::label(u"3 of 5 puzzles finished"_s, this);
    }

protected:
    // Follows the bottom edge of the widget it watches (its parent).
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == parentWidget()) {
            setGeometry(0, parentWidget()->height() - 24, parentWidget()->width(), 24);
            m_bar->setGeometry(rect());
            m_text->setGeometry(8, 4, width() - 16, 18);
            raise();
        }
        return false;
    }

private:
    KTStatusBarView *m_bar = nullptr;
    platform::TextField *m_text = nullptr;
};

// A white tick on transparency, standing in for a "done" overlay.
QImage tickImage()
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(18, 34), QPointF(28, 44), QPointF(47, 22)}));
    return image;
}

std::unique_ptr<QMainWindow> makeWindow()
{
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(u"Kit controls"_s);
    auto *toolbar = window->addToolBar(u"Toolbar"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->addAction(
        KTToolbarItem::ktTexturedToolbarItemWithIdentifier(u"share"_s, u"Share"_s, u"GearIcon"_s, true, u"Forced template"_s, nullptr, u"share:"_s, toolbar));
    toolbar->addAction(KTToolbarItem::ktTexturedToolbarItemWithIdentifier(
        u"restore"_s, u"Restore"_s, u"KTRestoreDefaultIcon"_s, false, u"Coloured"_s, nullptr, u"restore:"_s, toolbar));
    toolbar->addAction(KTToolbarItem::ktTexturedToolbarItemWithIdentifier(
        u"confirm"_s, u"Confirm"_s, u"KTHotKeyConfirmIcon"_s, true, u"Forced template"_s, nullptr, u"confirm:"_s, toolbar));
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    auto *search = new platform::SearchField;
    search->setPlaceholderText(u"Search"_s);
    search->setFixedWidth(180);
    toolbar->addWidget(search);

    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QWidget;
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(16, 12, 16, 12);
    cells->setSpacing(14);
    cells->addWidget(platform::TextField::label(u"Radial progress"_s));
    const QImage tick = tickImage();
    for (const double value : {0.0, 0.25, 0.5, 1.0})
        cells->addWidget(new RadialView(value, {}));
    cells->addWidget(new RadialView(1.0, tick));
    cells->addStretch();
    column->addWidget(row);
    auto *text = new QPlainTextEdit(u"The status bar below has no fill and a one-pixel line along its top."_s);
    column->addWidget(text, 1);
    window->setCentralWidget(central);
    // The bar sits along the window's bottom edge, placed by hand as a window's frame-based bar is.
    auto *strip = new StatusStrip;
    window->setStatusBar(nullptr);
    window->setMenuWidget(nullptr);
    strip->setParent(central);
    central->installEventFilter(strip);
    return window;
}

// Completes city names.
class CityCompletions : public QObject, public KTTokenFieldDelegate
{
public:
    QStringList completionsForSubstring(KTTokenField &, const QString &substring) override
    {
        return QStringList {u"New York"_s, u"Newark"_s, u"New Orleans"_s, u"Boston"_s}.filter(substring, Qt::CaseInsensitive);
    }
};

// Three recorders: idle, recording and one differing from its default.
std::unique_ptr<QWidget> makeRecorderWindow(KTHotKeyTextField *&recording)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(u"Keyboard shortcuts"_s);
    auto *form = new QFormLayout(window.get());
    form->setContentsMargins(16, 16, 16, 16);
    auto *idle = new KTHotKeyTextField;
    idle->setHotKey(KTHotKeyCombo::hotKeyComboWithKeyCharacter(u"p"_s, platform::ModifierCommand | platform::ModifierShift));
    recording = new KTHotKeyTextField;
    recording->setHotKey(KTHotKeyCombo::hotKeyComboWithKeyCharacter(u"k"_s, platform::ModifierCommand | platform::ModifierOption));
    auto *changed = new KTHotKeyTextField;
    changed->setDefaultHotKey(KTHotKeyCombo::hotKeyComboWithKeyCharacter(u"j"_s, platform::ModifierCommand));
    changed->setHotKey(KTHotKeyCombo::hotKeyComboWithKeyCharacter(u"m"_s, platform::ModifierCommand | platform::ModifierControl));
    form->addRow(u"Show the puzzle:"_s, idle);
    form->addRow(u"Recording:"_s, recording);
    form->addRow(u"Not the default:"_s, changed);
    return window;
}

// A window with the title-bar button, in its menu bar's corner or in a strip of its own.
std::unique_ptr<QWidget> makeTitleButtonWindow(bool withMenuBar, KTWindowTitleButtonViewController &controller)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(withMenuBar ? u"Title button, menu bar"_s : u"Title button, own strip"_s);
    auto *column = new QVBoxLayout(window.get());
    if (withMenuBar) {
        auto *bar = new QMenuBar(window.get());
        bar->addMenu(u"File"_s);
        bar->addMenu(u"Edit"_s);
        column->setMenuBar(bar);
    }
    auto *content = new QLabel(u"Window content"_s);
    content->setAlignment(Qt::AlignCenter);
    column->addWidget(content, 1);
    controller.setButtonTitle(u"Share"_s);
    ktAddTitlebarAccessoryViewController(window.get(), &controller);
    window->resize(420, 160);
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kitshots::readArguments(app);
    for (const bool dark : {false, true}) {
        platform::Appearance::setApplicationAppearance(platform::Appearance(dark ? platform::Appearance::Name::Dark : platform::Appearance::Name::Light));
        std::unique_ptr<QMainWindow> window = makeWindow();
        window->resize(620, 300);
        window->move(60, 60);
        window->show();
        kitshots::settle(); // the window manager's frame is known only once it has decorated the window
        const QString mode = dark ? u"dark"_s : u"light"_s;
        kitshots::saveScreenArea(window->frameGeometry().united(window->geometry()), u"kit-controls-"_s + mode);

        window->close();

        KTHotKeyTextField *recording = nullptr;
        std::unique_ptr<QWidget> recorders = makeRecorderWindow(recording);
        recorders->resize(360, 150);
        recorders->move(60, 60);
        recorders->show();
        kitshots::settle();
        recorders->activateWindow();
        kitshots::settle();
        QTest::mouseClick(recording, Qt::LeftButton, {}, recording->rect().center());
        kitshots::saveScreenArea(recorders->frameGeometry().united(recorders->geometry()), u"kit-recorders-"_s + mode);
        recording->stopRecording();
        recorders->close();

        CityCompletions cities;
        QWidget tokens;
        tokens.setWindowTitle(u"Token field"_s);
        auto *tokenColumn = new QVBoxLayout(&tokens);
        tokenColumn->setContentsMargins(16, 16, 16, 16);
        auto *field = new KTTokenField;
        field->setDelegate(&cities);
        field->setStringValue(u"Oslo,Bergen,Tromsø"_s);
        tokenColumn->addWidget(field);
        tokenColumn->addStretch();
        tokens.resize(420, 200);
        tokens.move(60, 60);
        tokens.show();
        kitshots::settle();
        tokens.activateWindow();
        field->textView()->setFocus();
        field->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(field->textView(), u"New"_s);
        kitshots::saveScreenArea(tokens.frameGeometry().united(tokens.geometry()), u"kit-token-field-"_s + mode);
        tokens.close();

        for (const bool withMenuBar : {true, false}) {
            KTWindowTitleButtonViewController controller;
            std::unique_ptr<QWidget> titled = makeTitleButtonWindow(withMenuBar, controller);
            titled->move(60, 60);
            titled->show();
            kitshots::settle();
            kitshots::saveScreenArea(
                titled->frameGeometry().united(titled->geometry()), u"kit-title-button-"_s + (withMenuBar ? u"menu-bar-"_s : u"strip-"_s) + mode);
            titled->close();
        }
    }
    return 0;
}
