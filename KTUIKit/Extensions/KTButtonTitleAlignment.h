#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>

#include <memory>
#include <optional>

class QAbstractButton;
class QObject;
class QWidget;

/**
 * The distance from the leading edge of \a button's alignment rectangle to the leading edge of its title (after
 * a check box's box or a radio button's circle), measured from the right in right-to-left layout; none for a
 * missing button.
 */
KTUIKIT_EXPORT std::optional<double> titleLeadingOffset(const QAbstractButton *button);

/**
 * Keeps the constant of one leading-to-leading constraint between a view and a button at the button's title
 * offset, so the view lines up with the title rather than the button's edge: "view leading = button leading +
 * offset", or with the button first, "button leading = view leading − offset". The constant follows the
 * button's font, style, appearance (palette), layout direction, size and position for as long as this object
 * lives. A constraint that is not leading-to-leading or has no button is left alone. Main thread only.
 */
class KTUIKIT_EXPORT KTButtonTitleAlignment
{
public:
    explicit KTButtonTitleAlignment(platform::LayoutConstraintPtr constraint);
    /** Makes "view leading = button leading", keeps it aligned, and activates it. */
    KTButtonTitleAlignment(QWidget *aligningLeadingOf, QAbstractButton *withTitleOf);
    ~KTButtonTitleAlignment();
    KTButtonTitleAlignment(const KTButtonTitleAlignment &) = delete;
    KTButtonTitleAlignment &operator=(const KTButtonTitleAlignment &) = delete;

    const platform::LayoutConstraintPtr &constraint() const { return m_constraint; }
    /** Sets the constant from the button's current title offset (unchanged when there is no offset). */
    void updateConstant();

private:
    class Observer;
    struct ButtonAndSign
    {
        QAbstractButton *button = nullptr;
        double sign = 1;
    };
    std::optional<ButtonAndSign> buttonAndSign() const;

    platform::LayoutConstraintPtr m_constraint;
    std::unique_ptr<Observer> m_observer;
};
