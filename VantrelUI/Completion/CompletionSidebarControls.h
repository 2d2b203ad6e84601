#pragma once

// The controls of the completion sidebar: the option pickers, the Copy GIF button with its feedback, and the two
// action buttons. Each reads one CompletionSidebarModel and follows its changes.

#include <VantrelUI/Completion/CompletionSidebarModel.h>
#include <VantrelUI/vantrelui_export.h>

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>

namespace platform
{
class SegmentedControl;
class SpinningIndicator;
} // namespace platform

/** The segmented picker bound to the model's showsSpoilers ("eye.slash" hides the answers, "eye" shows them). */
VANTRELUI_EXPORT platform::SegmentedControl *makeSpoilersPicker(CompletionSidebarModel *model, QWidget *parent = nullptr);
/** The segmented picker bound to the model's replayShowsSolvingTime ("TimerSlash" hides the time, "timer" shows it). */
VANTRELUI_EXPORT platform::SegmentedControl *makeSolvingTimePicker(CompletionSidebarModel *model, QWidget *parent = nullptr);

/**
 * "Copy GIF": a click copies the replay's GIF (the model's copyGIF()), a drag drops it as a file. The pointer
 * over it makes isHovering() true, and hoverProgress() follows in a 0.15-second ease-out (the icon glows as it
 * rises).
 */
class VANTRELUI_EXPORT CopyGIFButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr double HoverAnimationDuration = 0.15;

    explicit CopyGIFButton(CompletionSidebarModel *model, QWidget *parent = nullptr);

    bool isHovering() const { return m_isHovering; }
    void setHovering(bool hovering);
    /** 0 (not hovering) … 1 (hovering), eased. */
    double hoverProgress() const { return m_hoverProgress; }
    /** The image a drag of the button shows. */
    QPixmap dragPreview() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /** The button's icon for the present hover state. */
    void updateIcon();
    void startDrag();

    QPointer<CompletionSidebarModel> m_model;
    bool m_isHovering = false;
    double m_hoverProgress = 0;
    int m_hoverGeneration = 0;
    std::optional<QPoint> m_pressPosition;
};

/** The popover's content: the green check and "Copied!", or a small spinner and "Preparing…". */
class VANTRELUI_EXPORT CopyFeedbackView : public QWidget
{
    Q_OBJECT

public:
    explicit CopyFeedbackView(QWidget *parent = nullptr);
    CompletionSidebarModel::CopyFeedback feedback() const { return m_feedback; }
    void setFeedback(CompletionSidebarModel::CopyFeedback feedback);
    QString text() const;

private:
    CompletionSidebarModel::CopyFeedback m_feedback = CompletionSidebarModel::CopyFeedback::copied;
    class QLabel *m_image = nullptr;
    platform::SpinningIndicator *m_spinner = nullptr;
    class QLabel *m_label = nullptr;
};

/**
 * "Maybe Later" (Escape) and "Solve Another…" (Return, the default), side by side when they fit, else "Solve
 * Another…" above "Maybe Later". While another puzzle opens, "Solve Another…" keeps its size with its title
 * hidden under a small spinner and ignores clicks and Return.
 */
class VANTRELUI_EXPORT CompletionActionButtons : public QWidget
{
    Q_OBJECT

public:
    enum class ControlSize {
        regular,
        large,
    };
    /** The height of a large button: taller than a regular one. */
    static constexpr int LargeButtonHeight = 32;

    explicit CompletionActionButtons(CompletionSidebarModel *model, ControlSize size, QWidget *parent = nullptr);
};

/** The two pickers and Copy GIF in one row when they fit, else the pickers above the button. */
VANTRELUI_EXPORT QWidget *makeReplayOptionsRow(CompletionSidebarModel *model, QWidget *parent = nullptr);
