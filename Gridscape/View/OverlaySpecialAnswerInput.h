#pragma once

#include <Gridscape/gridscape_export.h>

#include <Gridscape/View/SpecialAnswerInput.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <memory>

class KTOverlayInputViewController;
class QValidator;

/**
 * The multi-letter entry on the kit's overlay text input: the field floats over the square, widens to both sides
 * while the entry grows, and puts the typed letters on the grid's own baseline. Letters become upper case as they
 * are typed, as the square will show them.
 */
class GRIDSCAPE_EXPORT OverlaySpecialAnswerInput final : public SpecialAnswerInput
{
public:
    OverlaySpecialAnswerInput();
    ~OverlaySpecialAnswerInput() override;

    void presentInputView(
        const QRectF &screenFrame, const QFont &editingFont, const QString &initialValue, QWidget *parentWindow, Completion completion) override;
    bool isBeingPresented() const override;
    void dismissInputView() override;
    QRectF presentationFrame() const override;
    void setPresentationFrame(const QRectF &screenFrame) override;
    QFont font() const override;
    void setFont(const QFont &font) override;
    double textBaselineOffset() const override { return m_baselineAboveBottom; }
    void setTextBaselineOffset(double offset) override;
    void setSuspended(bool suspended) override;

    KTOverlayInputViewController &controller() const { return *m_controller; }

private:
    /** The kit measures the baseline down from the frame's top; this seam measures it up from the bottom. */
    void applyBaseline(const QRectF &frame);

    std::unique_ptr<KTOverlayInputViewController> m_controller;
    std::unique_ptr<QValidator> m_allCaps;
    platform::ObserverToken m_beginEditingObserver;
    double m_baselineAboveBottom = 0;
    bool m_hasBaseline = false;
};
