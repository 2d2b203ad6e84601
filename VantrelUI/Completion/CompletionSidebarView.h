#pragma once

#include <VantrelUI/Completion/CompletionSidebarModel.h>
#include <VantrelUI/vantrelui_export.h>

#include <Platform/UI/Windows/Popover.h>

#include <QPointer>
#include <QWidget>

#include <optional>

class CopyFeedbackView;
class QLabel;

/**
 * The seal and the congratulation: "**Congratulations!** Solved in 12:34." with a solving time, else
 * "**Congratulations!** You solved the puzzle.", the emphasis in bold. The text wraps to the width offered; the
 * header is never narrower than the seal and the headline's widest word, which cannot be broken.
 */
class VANTRELUI_EXPORT CompletionHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit CompletionHeaderView(std::optional<double> solvingTime, QWidget *parent = nullptr);

    void setSolvingTime(std::optional<double> solvingTime);
    /** The headline as rich text: the string table's text with its Markdown emphasis in bold, the rest escaped. */
    static QString headline(std::optional<double> solvingTime);
    QLabel *headlineLabel() const { return m_headline; }
    /** The green seal painted left of the headline (hidden from accessibility). */
    QPixmap sealImage() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_headline = nullptr;
};

/**
 * The completion sidebar: the header, the replay's options with Copy GIF, and the buttons to solve another
 * puzzle or close. `regular` has labels and a divider and large buttons; `compact` is shorter, without labels;
 * `adaptive` shows the first that fits the height: regular, compact, then compact with its options scrolling
 * above buttons that stay in view. The popover beside Copy GIF shows the model's copy feedback; dismissing it
 * clears the feedback. Main thread only.
 */
class VANTRELUI_EXPORT CompletionSidebarView : public QWidget, private platform::PopoverDelegate
{
    Q_OBJECT

public:
    enum class Arrangement {
        regular,
        compact,
        adaptive,
    };

    /** The model is not owned and must outlive the view. */
    CompletionSidebarView(CompletionSidebarModel *model, Arrangement arrangement, bool includesHeader, QWidget *parent = nullptr);
    ~CompletionSidebarView() override;

    CompletionSidebarModel *model() const { return m_model; }
    Arrangement arrangement() const { return m_arrangement; }
    /** The sidebar shown now: "RegularCompletionSidebar", "CompactCompletionSidebar" or "ScrollingCompactCompletionSidebar". */
    QWidget *currentSidebar() const;
    /** The copy feedback's popover (for tests and screenshots). */
    platform::Popover *feedbackPopover() const { return m_popover; }

private:
    QWidget *makeSidebar(Arrangement arrangement, bool scrollsOptions);
    QWidget *makeHeader(QWidget *parent);
    void updateFeedbackPopover();
    void popoverDidClose(platform::Popover &popover) override;

    QPointer<CompletionSidebarModel> m_model;
    Arrangement m_arrangement;
    bool m_includesHeader;
    QWidget *m_content = nullptr;
    platform::Popover *m_popover = nullptr;
    CopyFeedbackView *m_feedbackView = nullptr;
};
