#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Controls/TextFieldCell.h>

/**
 * A text-field cell whose text is centred in height: the base of the kit's cells that want that (the image-text
 * cell, the overlay input's cell). Otherwise a plain text-field cell.
 */
class KTUIKIT_EXPORT KTVerticallyCenteredTextFieldCell : public platform::TextFieldCell
{
public:
    KTVerticallyCenteredTextFieldCell();
    explicit KTVerticallyCenteredTextFieldCell(const QString &text);
    ~KTVerticallyCenteredTextFieldCell() override;

private:
    void commonSetup();
};
