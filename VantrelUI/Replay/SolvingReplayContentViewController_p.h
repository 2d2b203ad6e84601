#pragma once

// The widgets the replay's content controller lays over its grid, and the root view that answers its actions.

#include <VantrelUI/Replay/SolvingReplayEngine.h>

#include <Platform/UI/Responders/ActionHandlers.h>

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

/** The ending badge over the grid; transparent for the mouse. */
class ReplayEndingView : public QWidget
{
public:
    explicit ReplayEndingView(QWidget *parent);

    QString message;
    QColor badgeColor = Qt::black;
    SolvingReplayEngine::EndingAppearance appearance;

protected:
    void paintEvent(QPaintEvent *event) override;
};

/** Starts drags of the replay's GIF from over the grid; a click without a drag does nothing. */
class ReplayDragSourceView : public QWidget
{
public:
    ReplayDragSourceView(QWidget *parent, std::function<void(QWidget *)> startDrag);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::function<void(QWidget *)> m_startDrag;
    std::optional<QPoint> m_pressPosition;
};

/**
 * The replay controller's root view: the controller's actions reach it through the responder chain, and it tells
 * when it leaves the screen (its window closes or hides; minimising does not count).
 */
class ReplayRootView : public QWidget, public platform::ActionHandlers
{
public:
    explicit ReplayRootView(std::function<void()> willDisappear, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_willDisappear(std::move(willDisappear))
    {
    }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    std::function<void()> m_willDisappear;
};

/**
 * The symbols of the replay's controls, drawn from the library's SVG images in the palette's text colour (so
 * they follow light and dark), sharp at the device pixel ratio of `widget`.
 */
QIcon replaySymbol(const QString &name, const QWidget *widget, QSize pointSize = QSize(16, 16), std::optional<QColor> color = std::nullopt);
