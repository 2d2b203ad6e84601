#pragma once

#include <Gridscape/gridscape_export.h>

#include <QObject>
#include <QPointer>

class QLineEdit;

/**
 * Makes a line editor hold capitals only: after every change the person makes, the whole text is replaced by
 * its upper-case form, the cursor kept where it was. Text set by the program is left as it is. Owned by the
 * editor. Main thread only.
 */
class GRIDSCAPE_EXPORT AllCapsTextFieldCell : public QObject
{
    Q_OBJECT
public:
    /** Upper-cases what is typed into \a editor from now on. */
    explicit AllCapsTextFieldCell(QLineEdit *editor);

private:
    void textDidChange(const QString &text);

    QPointer<QLineEdit> m_editor;
};
