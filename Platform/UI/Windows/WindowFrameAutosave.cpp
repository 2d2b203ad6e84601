#include "WindowFrameAutosave.h"

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == parent()) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isVisible() && !window->isMinimized() && !window->isMaximized() && !window->isFullScreen())
                UserDefaults::standard().setValue(windowFrameDefaultsKey(m_name), frameText(window->geometry()));
        }
        return false;
    }

private:
    QString m_name;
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
