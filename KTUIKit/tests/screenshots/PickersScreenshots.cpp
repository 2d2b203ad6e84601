// Screenshots of the image well (empty and editable, empty and not editable, with a picture, and narrow), the file
// picker (with its default, with a chosen desktop entry and with a full path) and the font picker beside the font
// panel, in the light and the dark
// appearance. Run under Xvfb by scripts/screenshots (once per scale); the PNGs go to the folder given with --output.

#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Controllers/KTFilePicker.h>
#include <KTUIKit/Controllers/KTFontPicker.h>
#include <KTUIKit/Images/KTImageEditingView.h>
#include <KTUIKit/Menus/KTSearchMenuSearchField.h>
#include <KTUIKit/Menus/KTSearchMenuViewController.h>

#include <Platform/UI/Fonts/SharedFontManager.h>
#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <QtWidgets/QApplication>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <cstdio>

#include "KitScreenshotSupport.h"

using namespace Qt::StringLiterals;

namespace
{

// A small landscape: sky, sun and hills, so scaling and centring show.
QImage picture()
{
    QImage image(480, 320, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(80, 140, 220));
    sky.setColorAt(1, QColor(200, 225, 250));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 200, 60));
    painter.drawEllipse(QPointF(360, 90), 45, 45);
    painter.setBrush(QColor(70, 150, 80));
    painter.drawEllipse(QPointF(120, 360), 260, 130);
    painter.setBrush(QColor(50, 120, 60));
    painter.drawEllipse(QPointF(400, 380), 240, 130);
    return image;
}

QWidget *captioned(QWidget *widget, const QString &caption, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(widget, 0, Qt::AlignHCenter);
    auto *label = new QLabel(caption, box);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    return box;
}

void imageWells(const QString &appearance)
{
    QWidget window;
    window.setWindowTitle(u"Image Wells"_s);
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    auto *empty = new KTImageEditingView;
    empty->setFixedSize(200, 150);
    auto *locked = new KTImageEditingView;
    locked->setFixedSize(200, 150);
    locked->setEditable(false);
    auto *filled = new KTImageEditingView;
    filled->setFixedSize(200, 150);
    filled->setImage(KTNativeImage {picture(), QSizeF(480, 320)});
    auto *narrow = new KTImageEditingView;
    narrow->setFixedSize(60, 150);
    grid->addWidget(captioned(empty, u"Empty, editable"_s, &window), 0, 0);
    grid->addWidget(captioned(locked, u"Empty, not editable"_s, &window), 0, 1);
    grid->addWidget(captioned(filled, u"With a picture"_s, &window), 0, 2);
    grid->addWidget(captioned(narrow, u"Narrow"_s, &window), 0, 3);
    window.move(100, 100);
    window.show();
    kitshots::save(&window, u"image-wells-"_s + appearance);
}

void filePickers(const QString &appearance, const QTemporaryDir &folder)
{
    const QString entry = folder.filePath(u"plain-editor.desktop"_s);
    QWidget window;
    window.setWindowTitle(u"File Pickers"_s);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    auto *unset = new KTFilePicker;
    auto *chosen = new KTFilePicker;
    chosen->setFileURL(QUrl::fromLocalFile(entry));
    auto *fullPath = new KTFilePicker;
    fullPath->showsFileFullPath = true;
    fullPath->setFileURL(QUrl::fromLocalFile(entry));
    for (const auto &[picker, caption] :
        {std::pair {unset, u"Nothing chosen"_s}, std::pair {chosen, u"A chosen desktop entry"_s}, std::pair {fullPath, u"With the full path"_s}}) {
        column->addWidget(new QLabel(caption, &window));
        column->addWidget(picker);
    }
    window.resize(460, 0);
    window.move(100, 100);
    window.show();
    kitshots::save(&window, u"file-pickers-"_s + appearance);
}

// The font picker with the font panel it opened beside its window.
void fontPicker(const QString &appearance)
{
    QWidget window;
    window.setWindowTitle(u"Font Picker"_s);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    auto *picker = new KTFontPicker;
    QFont serif(u"DejaVu Serif"_s);
    serif.setPointSizeF(14);
    picker->setFontValue(serif);
    picker->setDefaultFontValue(QFont(u"DejaVu Sans"_s, 12));
    column->addWidget(picker);
    window.resize(380, 0);
    window.move(60, 100);
    window.show();
    kitshots::settle();
    picker->chooseNewFont();
    QFontDialog *panel = platform::SharedFontManager::shared().fontPanel(false);
    panel->move(window.frameGeometry().right() + 20, 100);
    kitshots::settle();
    kitshots::saveScreenArea(window.frameGeometry().united(panel->frameGeometry()).adjusted(-10, -10, 10, 10), u"font-picker-"_s + appearance);
    picker->stopPickingFont();
}

// A search menu open under a button, with text typed into its field, a match highlighted and the caret showing.
void searchMenu(const QString &appearance)
{
    QWidget window;
    window.setWindowTitle(u"Search Menu"_s);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    auto *button = new QPushButton(u"Sources"_s, &window);
    column->addWidget(button);
    column->addStretch();
    window.resize(300, 260);
    window.move(100, 100);
    window.show();
    kitshots::settle();
    KTSearchMenuViewController controller(nullptr);
    QMenu menu(&window);
    menu.addAction(controller.menuItem(u"Search"_s));
    menu.addSeparator();
    for (const QString &title : {u"Apple Crosswords"_s, u"Daily Apricot"_s, u"Banana Grid"_s, u"Cherry Cryptics"_s})
        menu.addAction(title);
    QObject::connect(&menu, &QMenu::aboutToShow, &controller, &KTSearchMenuViewController::beginMenuTracking);
    QObject::connect(&menu, &QMenu::aboutToHide, &controller, &KTSearchMenuViewController::endMenuTracking);
    // A caret that does not blink, so the shot always shows it.
    QApplication::setCursorFlashTime(0);
    menu.popup(button->mapToGlobal(QPoint(0, button->height())));
    kitshots::settle();
    controller.searchField()->insert(u"ap"_s);
    controller.highlightItem(3, &menu);
    kitshots::settle();
    kitshots::saveScreenArea(window.frameGeometry().united(menu.geometry()).adjusted(-10, -10, 10, 10), u"search-menu-"_s + appearance);
    menu.hide();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kitshots::readArguments(app);
    std::printf("icon theme: \"%s\"\n", qPrintable(QIcon::themeName()));
    QTemporaryDir folder;
    QFile entry(folder.filePath(u"plain-editor.desktop"_s));
    if (entry.open(QIODevice::WriteOnly))
        entry.write("[Desktop Entry]\nType=Application\nName=Plain Text Editor\nExec=true %F\nIcon=accessories-text-editor\n");
    entry.close();
    for (const QString &appearance : {u"light"_s, u"dark"_s}) {
        if (appearance == u"light"_s)
            switchToLightAppearance();
        else
            switchToDarkAppearance();
        imageWells(appearance);
        filePickers(appearance, folder);
        fontPicker(appearance);
        searchMenu(appearance);
    }
    return 0;
}
