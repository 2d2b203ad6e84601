// Screenshots of the kit's smaller controls in the light and dark appearances: a row of radial progress cells
// (empty, a quarter, a half, full, full with an overlay image), a toolbar of adapting buttons (a glyph forced to
// a template while dark, two coloured images) with a search field, over a text view and a status bar. Run under
// Xvfb by scripts/screenshots (once per scale); the PNGs go to the folder given with --output.

#include "KitScreenshotSupport.h"

#include <KTUIKit/Views/KTRadialProgressCell.h>
#include <KTUIKit/Views/KTStatusBarView.h>
#include <KTUIKit/Views/KTToolbarItem.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Controls/SearchField.h>
#include <Platform/UI/Controls/TextField.h>

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMainWindow>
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
    auto *status = new KTStatusBarView;
    status->setFixedHeight(24);
    auto *statusText = platform::TextField::label(u"3 of 5 puzzles finished"_s, status->contentView());
    statusText->move(8, 4);
    column->addWidget(status);
    window->setCentralWidget(central);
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
        kitshots::saveScreenArea(window->frameGeometry(), u"kit-controls-"_s + (dark ? u"dark"_s : u"light"_s));
    }
    return 0;
}
