/*
 * Builds a text-field cell that centres its text in height; the default constructor delegates to
 * the text one, so the setup runs once either way.
 */
#include "KTVerticallyCenteredTextFieldCell.h"

KTVerticallyCenteredTextFieldCell::KTVerticallyCenteredTextFieldCell()
    : KTVerticallyCenteredTextFieldCell(QString())
{
}

KTVerticallyCenteredTextFieldCell::KTVerticallyCenteredTextFieldCell(const QString &text)
    : platform::TextFieldCell(text)
{
    commonSetup();
}

KTVerticallyCenteredTextFieldCell::~KTVerticallyCenteredTextFieldCell() = default;

void KTVerticallyCenteredTextFieldCell::commonSetup()
{
    setVerticallyCentered(true);
}
