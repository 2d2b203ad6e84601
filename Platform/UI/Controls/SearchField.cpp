/*
 * Gives a line edit a search look and a hook that may claim certain keys before the field reacts
 * to them. Tab and Shift-Tab are caught in event(), Return, Enter and Escape in keyPressEvent();
 * both ask doCommand(), and an answer of false lets the field's own behaviour follow. The leading
 * action carries the icon, opens the menu when triggered, and gets a new icon on palette and style
 * changes.
 */
#include "SearchField.h"

#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>

namespace platform
{

namespace
{

// The theme's search icon, else a magnifying glass drawn in the placeholder colour (themes are often absent).
QIcon searchIcon(const QPalette &palette)
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("edit-find-symbolic"), QIcon::fromTheme(QStringLiteral("edit-find")));
    if (!themed.isNull())
        return themed;
    QIcon icon;
    // One pixmap for each pixel ratio: 16 by 16 pixels at 1.0 and 32 by 32 at 2.0. With the ratio
    // set before painting starts, the same coordinates in a 16-unit square serve both.
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(16, 16) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette.color(QPalette::PlaceholderText), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
        painter.drawLine(QPointF(9.6, 9.6), QPointF(13.5, 13.5));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

SearchField::SearchField(QWidget *parent)
    : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    // Added without an icon because updateSearchIcon() sets it through m_searchAction, which has
    // to exist first.
    m_searchAction = addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_searchAction, &QAction::triggered, this, &SearchField::showSearchMenu);
    updateSearchIcon();
}

SearchField::~SearchField() = default;

QMenu *SearchField::searchMenu() const
{
    return m_searchMenu;
}

void SearchField::setSearchMenu(QMenu *menu)
{
    checkMainThread("SearchField::setSearchMenu");
    m_searchMenu = menu;
}

bool SearchField::doCommand(const QString &command)
{
    return m_commandHandler && m_commandHandler(command);
}

bool SearchField::event(QEvent *event)
{
    // Tab never reaches keyPressEvent: QWidget::event moves the focus first.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift is left out of the test because it gives the direction: Shift with Key_Tab counts
        // as Backtab too, while Ctrl+Tab goes to QLineEdit without asking the hook.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const bool back = key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
            if (doCommand(back ? BacktabCommand : TabCommand)) {
                key->accept();
                return true;
            }
        }
    }
    return QLineEdit::event(event);
}

void SearchField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (doCommand(NewlineCommand)) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape with a modifier skips both the hook and the clearing.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))
            break;
        if (doCommand(CancelCommand)) {
            event->accept();
            return;
        }
        if (!text().isEmpty()) {
            // As the person's own edit, so it can be undone and listeners of textEdited hear it.
            selectAll();
            del();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void SearchField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // A drawn icon has the placeholder colour fixed in its pixels, so a new palette needs a new
    // drawing.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateSearchIcon();
}

void SearchField::updateSearchIcon()
{
    m_searchAction->setIcon(searchIcon(palette()));
}

void SearchField::showSearchMenu()
{
    if (!m_searchMenu)
        return;
    // Opens at the field's lower left corner; popup() returns without waiting for a choice.
    m_searchMenu->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace platform
