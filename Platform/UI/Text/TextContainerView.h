#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtWidgets/QWidget>

#include <memory>

namespace platform
{

class TextLayoutManager;

/**
 * A view that shows one text container of a layout manager at its top-left corner, on a clear background:
 * one column of a text that flows through several views. The view's size and the container's size are
 * independent; the owner keeps them in step.
 */
class PLATFORMUI_EXPORT TextContainerView : public QWidget
{
    Q_OBJECT
public:
    TextContainerView(std::shared_ptr<TextLayoutManager> layoutManager, int container, QWidget *parent = nullptr);
    ~TextContainerView() override;

    const std::shared_ptr<TextLayoutManager> &layoutManager() const { return m_layoutManager; }
    int containerIndex() const { return m_container; }
    void setContainerIndex(int container);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<TextLayoutManager> m_layoutManager;
    int m_container = 0;
};

} // namespace platform
