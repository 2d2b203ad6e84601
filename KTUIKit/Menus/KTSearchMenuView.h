#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Views/View.h>

#include <QPointer>

class QLineEdit;

/**
 * The view of a search menu's item: it holds the search field and gives it the keyboard when it enters a window,
 * so that typing goes to the field as soon as the menu opens. Outside a menu (whose own layout places its items'
 * widgets) it fills its superview. Main thread only.
 */
class KTUIKIT_EXPORT KTSearchMenuView : public platform::View
{
    Q_OBJECT
public:
    explicit KTSearchMenuView(QWidget *parent = nullptr);
    ~KTSearchMenuView() override;

    QLineEdit *searchField() const { return m_searchField; }
    void setSearchField(QLineEdit *field) { m_searchField = field; }

protected:
    bool event(QEvent *event) override;

private:
    QPointer<QLineEdit> m_searchField;
};
