#include "WindowFrameAutosave.h"

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/ScreenGeometry.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

const QString AutosaverObjectName = u"_platform_frameAutosaver"_s;

QString frameText(const QRect &rect)
{
    return u"%1 %2 %3 %4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

std::optional<QRect> rectOfText(const QString &text)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

/**
 * The kept frame made to fit the screen it lies on (screens and scales change between launches); none when it
 * touches no screen.
 */
std::optional<QRect> fittedOnAScreen(const QRect &rect)
{
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        const QRect available = screen->availableGeometry();
        if (!available.intersects(rect))
            continue;
        QRect fitted(rect.topLeft(), rect.size().boundedTo(available.size()));
        fitted.moveLeft(qBound(available.left(), fitted.left(), available.right() + 1 - fitted.width()));
        fitted.moveTop(qBound(available.top(), fitted.top(), available.bottom() + 1 - fitted.height()));
        return fitted;
    }
    return std::nullopt;
}

QMargins decorationsOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

/**
 * Shrinks a window that, decorations included, is larger than the usable part of its screen, and moves it
 * inside. The decorations are known only once the window shows, so a kept frame (or a first size) that filled
 * the screen would leave the title bar or the bottom edge with its buttons out of reach. A window that fits keeps
 * its size and place.
 */
void fitInsideItsScreen(QWidget *window)
{
    const std::optional<ScreenGeometry> screen = screenGeometry(window);
    if (!screen || window->isMaximized() || window->isFullScreen() || window->isMinimized())
        return;
    const QRect available = screen->availableGeometry;
    const QRect outer = window->frameGeometry();
    if (outer.width() <= available.width() && outer.height() <= available.height())
        return;
    const QMargins decorations = decorationsOf(window);
    const QSize size = window->size().boundedTo(available.size().shrunkBy(decorations)).expandedTo(window->minimumSize());
    QRect fitted(outer.topLeft(), size.grownBy(decorations));
    fitted.moveLeft(std::max(available.left(), std::min(fitted.left(), available.right() + 1 - fitted.width())));
    fitted.moveTop(std::max(available.top(), std::min(fitted.top(), available.bottom() + 1 - fitted.height())));
    window->setGeometry(fitted.marginsRemoved(decorations));
}

/**
 * Saves the frame of the window it belongs to (its parent) after each move and resize while the window shows:
 * a window laid out before it first shows has no place the user chose yet.
 */
class FrameAutosaver : public QObject
{
public:
    FrameAutosaver(QWidget *window, const QString &name)
        : QObject(window)
        , m_name(name)
    {
        setObjectName(AutosaverObjectName);
        window->installEventFilter(this);
    }

    QString name() const { return m_name; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        const QEvent::Type type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize) && window->isVisible() && !window->isMinimized() && !window->isMaximized()
            && !window->isFullScreen())
            UserDefaults::standard().setValue(windowFrameDefaultsKey(m_name), frameText(window->geometry()));
        // The fit waits for the decorations: it runs when the window shows and again whenever they change (the
        // window manager frames a window after it maps), never merely because the user moved it.
        if (type == QEvent::Show || ((type == QEvent::Move || type == QEvent::Resize) && window->isVisible() && decorationsOf(window) != m_decorations)) {
            m_decorations = decorationsOf(window);
            if (!m_fitQueued) {
                m_fitQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_fitQueued = false;
                        auto *shown = static_cast<QWidget *>(parent());
                        if (shown->isVisible()) {
                            fitInsideItsScreen(shown);
                            m_decorations = decorationsOf(shown);
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    QString m_name;
    QMargins m_decorations;
    bool m_fitQueued = false;
};

FrameAutosaver *autosaverOf(const QWidget *window)
{
    return window ? window->findChild<FrameAutosaver *>(AutosaverObjectName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

QString windowFrameDefaultsKey(const QString &name)
{
    return u"Window Frame "_s + name;
}

void setWindowFrameAutosaveName(QWidget *window, const QString &name)
{
    checkMainThread("setWindowFrameAutosaveName");
    if (!window)
        return;
    delete autosaverOf(window);
    if (name.isEmpty())
        return;
    if (const auto saved = rectOfText(UserDefaults::standard().stringForKey(windowFrameDefaultsKey(name)).value_or(QString())))
        if (const auto fitted = fittedOnAScreen(*saved))
            window->setGeometry(*fitted);
    new FrameAutosaver(window, name);
}

QString windowFrameAutosaveName(const QWidget *window)
{
    const FrameAutosaver *autosaver = autosaverOf(window);
    return autosaver ? autosaver->name() : QString();
}

} // namespace platform
