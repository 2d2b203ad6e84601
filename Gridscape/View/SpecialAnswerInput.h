#pragma once

#include <Gridscape/gridscape_export.h>

#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

class QWidget;

/**
 * The floating one-line field the grid opens over a square for a multi-letter entry: it appears at a frame
 * given in screen coordinates, edits in a given font with its text baseline at a given distance above the
 * frame's bottom edge, and hands its text to the completion whenever editing ends (there is no cancel).
 *
 * The kit's overlay text input will implement this; until then FloatingLineEditInput does, with a frameless
 * QLineEdit. Tests install a recording implementation.
 */
class GRIDSCAPE_EXPORT SpecialAnswerInput
{
public:
    using Completion = std::function<void(const QString &text)>;

    virtual ~SpecialAnswerInput();

    /**
     * Shows the field at \a screenFrame over \a parentWindow starting with \a initialValue; \a completion gets
     * the text when editing ends. When the field is already showing it is closed instead (its completion runs).
     */
    virtual void presentInputView(
        const QRectF &screenFrame, const QFont &editingFont, const QString &initialValue, QWidget *parentWindow, Completion completion)
        = 0;
    virtual bool isBeingPresented() const = 0;
    /** Closes the field; its completion runs with the text. */
    virtual void dismissInputView() = 0;

    virtual QRectF presentationFrame() const = 0;
    virtual void setPresentationFrame(const QRectF &screenFrame) = 0;
    virtual QFont font() const = 0;
    virtual void setFont(const QFont &font) = 0;
    /** The distance from the frame's bottom edge up to the text baseline. */
    virtual double textBaselineOffset() const = 0;
    virtual void setTextBaselineOffset(double offset) = 0;
    /** Hides or shows the field without ending the entry; showing it again gives it the keyboard focus. */
    virtual void setSuspended(bool suspended) = 0;
};

/**
 * The stand-in field: a frameless QLineEdit window over the parent window. Text is upper-cased as it is typed
 * (grid entries are upper case); Return, Enter, Escape and losing the focus end the entry.
 */
class GRIDSCAPE_EXPORT FloatingLineEditInput final : public SpecialAnswerInput
{
public:
    FloatingLineEditInput();
    ~FloatingLineEditInput() override;

    void presentInputView(
        const QRectF &screenFrame, const QFont &editingFont, const QString &initialValue, QWidget *parentWindow, Completion completion) override;
    bool isBeingPresented() const override;
    void dismissInputView() override;
    QRectF presentationFrame() const override { return m_frame; }
    void setPresentationFrame(const QRectF &screenFrame) override;
    QFont font() const override { return m_font; }
    void setFont(const QFont &font) override;
    double textBaselineOffset() const override { return m_baselineOffset; }
    void setTextBaselineOffset(double offset) override;
    void setSuspended(bool suspended) override;

    /** The field while it is shown (for tests); null otherwise. */
    QLineEdit *lineEdit() const { return m_field; }

private:
    void applyGeometry();

    QPointer<QLineEdit> m_field;
    Completion m_completion;
    QRectF m_frame;
    QFont m_font;
    double m_baselineOffset = 0;
    bool m_ending = false;
};
