#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Controls/TextField.h>

/**
 * A text field whose intrinsic size follows its text in one dimension and leaves the other to layout: a
 * vertical (height-hugging) field wraps at whatever width it gets and asks for the height of the wrapped text;
 * a horizontal (width-hugging) field asks for the width of its text on one line. Each change typed while
 * editing invalidates the intrinsic size, so constraint layout follows the typing.
 */
class KTUIKIT_EXPORT KTDimensionHuggingTextField : public platform::TextField
{
    Q_OBJECT
public:
    enum class Dimension : int { vertical = 0, horizontal = 1 };

    KTDimensionHuggingTextField(Dimension huggedDimension, QWidget *parent = nullptr);
    ~KTDimensionHuggingTextField() override;

    Dimension huggedDimension() const { return m_huggedDimension; }

    QSizeF intrinsicContentSize() const override;

protected:
    void textDidChange() override;
    void frameSizeChanged(const QSize &oldSize) override;

private:
    void syncPreferredMaxLayoutWidth();

    const Dimension m_huggedDimension;
};

/** A field whose height follows its wrapped text. */
class KTUIKIT_EXPORT KTHeightHuggingTextField : public KTDimensionHuggingTextField
{
    Q_OBJECT
public:
    explicit KTHeightHuggingTextField(QWidget *parent = nullptr);
    ~KTHeightHuggingTextField() override;

    /**
     * A label: not editable, bezeled, selectable nor drawing a background, wrapping its text, with vertical
     * compression resistance and hugging both required (1000).
     */
    static KTHeightHuggingTextField *label(const QString &text, QWidget *parent = nullptr);
};

/** A field whose width follows its text on one line. */
class KTUIKIT_EXPORT KTWidthHuggingTextField : public KTDimensionHuggingTextField
{
    Q_OBJECT
public:
    explicit KTWidthHuggingTextField(QWidget *parent = nullptr);
    ~KTWidthHuggingTextField() override;
};
