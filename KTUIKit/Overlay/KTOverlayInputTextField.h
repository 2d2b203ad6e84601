#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Text/KTDimensionHuggingTextField.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

/**
 * The overlay input's field: it hugs the width of its text (so the overlay widens while typing) and keeps its
 * line editor on the cell's drawing rectangle, so the text being edited sits on the same baseline as the text
 * the cell draws.
 */
class KTUIKIT_EXPORT KTOverlayInputTextField : public KTDimensionHuggingTextField
{
    Q_OBJECT
public:
    /** A field hugging its width, with a KTOverlayInputTextFieldCell. */
    explicit KTOverlayInputTextField(QWidget *parent = nullptr);
    KTOverlayInputTextField(Dimension huggedDimension, QWidget *parent = nullptr);
    ~KTOverlayInputTextField() override;

    /** Puts the open line editor on the cell's drawing rectangle when the cell places the baseline itself. */
    void alignFieldEditor();

protected:
    void frameSizeChanged(const QSize &oldSize) override;

private:
    platform::ObserverToken m_beginEditingObserver;
};
