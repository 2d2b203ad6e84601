/*
 * Connects the kit to the desktop: it picks a writing direction from language names, shows items
 * in the file manager, asks the session bus whether an application runs, and builds a reveal
 * button. The button does no revealing itself; a click sends the action it was given. Its title
 * comes from the kit's string table and also serves as tool tip and accessible text, and its icon
 * is drawn here when the theme has none.
 */
#include "KTWorkspaceUtilities.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Services/Workspace.h>

#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

// The kit's own arrow in a filled circle, for themes without a "go-next" icon.
QIcon fallbackRevealIcon(const QColor &color)
{
    QIcon icon;
    // Several sizes are drawn so that the icon can pick a close one instead of scaling a single
    // picture.
    for (const int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The half-pixel inset keeps the antialiased edge inside the pixmap.
        painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
        QPainterPath arrow;
        // The arrow's points are fractions of the side, so every size has the same shape: at 32
        // pixels the tip lies at x 23.68, y 16.
        const double s = size;
        arrow.moveTo(0.28 * s, 0.44 * s);
        arrow.lineTo(0.52 * s, 0.44 * s);
        arrow.lineTo(0.52 * s, 0.30 * s);
        arrow.lineTo(0.74 * s, 0.50 * s);
        arrow.lineTo(0.52 * s, 0.70 * s);
        arrow.lineTo(0.52 * s, 0.56 * s);
        arrow.lineTo(0.28 * s, 0.56 * s);
        arrow.closeSubpath();
        // The arrow is cut out of the circle, leaving it transparent so the background shows
        // through. Only the opacity of the brush matters in this mode, not its black.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.setBrush(Qt::black);
        painter.drawPath(arrow);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

Qt::LayoutDirection ktLayoutDirectionForLanguages(const QStringList &languages)
{
    if (languages.isEmpty())
        return Qt::LeftToRight;
    // Only the first language counts: "ar" followed by "en" gives right-to-left.
    return QLocale(languages.first()).textDirection();
}

Qt::LayoutDirection systemLayoutDirection()
{
    return ktLayoutDirectionForLanguages(QLocale::system().uiLanguages());
}

void revealFileInFinder(const QUrl &url)
{
    if (!url.isLocalFile())
        return;
    // A path that doesn't exist isn't a directory, so it takes the item branch.
    if (QFileInfo(url.toLocalFile()).isDir())
        platform::Workspace::showFolder(url);
    else
        platform::Workspace::showItem(url);
}

void revealFileInFinder(const QString &path)
{
    revealFileInFinder(QUrl::fromLocalFile(path));
}

bool ktApplicationIsRunningWithBundleIdentifier(const QString &bundleIdentifier)
{
    // An empty identifier can't be a bus name, so it is answered without asking the bus.
    if (bundleIdentifier.isEmpty())
        return false;
    return platform::Workspace::isBusNameOwned(bundleIdentifier);
}

QString ktRevealInFinderTitle()
{
    return KTUIKitBundle().localizedString(u"Reveal in Finder"_s, {}, u"Workspace"_s);
}

QToolButton *revealInFinderButton(double pointSize, QObject *target, const QString &action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    // The colour is read once, at creation, so the drawn fallback doesn't follow later palette
    // changes.
    const QColor secondary = button->palette().color(QPalette::PlaceholderText);
    button->setIcon(QIcon::fromTheme(u"go-next"_s, fallbackRevealIcon(secondary)));
    // Rounded to whole pixels and at least 1: 13.4 gives 13, and 0 or a negative size gives 1.
    const int side = qMax(1, qRound(pointSize));
    button->setIconSize(QSize(side, side));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setText(QString());
    const QString title = ktRevealInFinderTitle();
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setAccessibleDescription(title);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    platform::setContentHuggingPriority(button, 1000, Qt::Horizontal);
    platform::setContentCompressionResistancePriority(button, 1000, Qt::Horizontal);
    if (!action.isEmpty()) {
        // The guarded pointer becomes null when the target is destroyed, which looks the same as
        // having had no target. The flag tells them apart: a click for a destroyed target is
        // dropped, not sent along the responder chain to some other receiver. With the button as
        // context, the connection ends with it.
        QObject::connect(button, &QToolButton::clicked, button, [button, guardedTarget = QPointer<QObject>(target), hadTarget = target != nullptr, action] {
            if (hadTarget && !guardedTarget)
                return;
            platform::sendAction(action, guardedTarget.data(), button);
        });
    }
    return button;
}
