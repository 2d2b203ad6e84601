/*
 * Measures where the style draws a button's title and keeps a constraint's constant at that
 * distance. The constructor finds the button among the constraint's two items, starts watching it
 * and sets the constant once. After that, events on the button lead back to updateConstant(),
 * which looks up the button again and measures afresh, so no offset is stored between calls.
 */
#include "KTButtonTitleAlignment.h"

#include <Platform/UI/Layout/ViewLayout.h>

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

using platform::LayoutAttribute;

// Both directions measure inwards from the leading edge of the alignment rectangle. With a button
// 100 wide, insets of 2 and a title spanning 20 to 80, left-to-right gives 20 − 2 = 18 and
// right-to-left gives (100 − 2) − 80 = 18.
std::optional<double> titleLeadingOffset(const QAbstractButton *button)
{
    if (!button)
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        contents = QStyle::SE_RadioButtonContents;
    // The style answers the title's rectangle already mirrored for right-to-left layout.
    const QRectF title = button->style()->subElementRect(contents, &option, button);
    // As a QRectF the right edge is x + width; QRect::right() would be one pixel less and shift
    // the right-to-left result.
    const QRectF bounds = button->rect();
    const QMarginsF insets = platform::alignmentRectInsets(button);
    if (button->layoutDirection() == Qt::RightToLeft)
        return (bounds.right() - insets.right()) - title.right();
    return title.left() - insets.left();
}

// Watches the button for every change that moves its title, and forwards it while the alignment lives; it
// dies with the alignment, which ends the watching.
class KTButtonTitleAlignment::Observer : public QObject
{
public:
    Observer(KTButtonTitleAlignment *alignment, QAbstractButton *button)
        : m_alignment(alignment)
    {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::Resize:
        case QEvent::Move:
            m_alignment->updateConstant();
            break;
        default:
            break;
        }
        // The base class returns false, so the button still receives the event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    // A plain pointer is enough: the alignment owns this observer and can't be copied or moved, so
    // the address stays valid for the observer's whole life.
    KTButtonTitleAlignment *m_alignment;
};

KTButtonTitleAlignment::KTButtonTitleAlignment(platform::LayoutConstraintPtr constraint)
    : m_constraint(std::move(constraint))
{
    const std::optional<ButtonAndSign> found = buttonAndSign();
    if (!found)
        return;
    m_observer = std::make_unique<Observer>(this, found->button);
    updateConstant();
}

KTButtonTitleAlignment::KTButtonTitleAlignment(QWidget *aligningLeadingOf, QAbstractButton *withTitleOf)
    : KTButtonTitleAlignment(
        platform::LayoutConstraint::create(aligningLeadingOf, LayoutAttribute::Leading, platform::LayoutRelation::Equal, withTitleOf, LayoutAttribute::Leading))
{
    // The delegated constructor has already set the offset, so the constraint becomes active with
    // its constant in place.
    m_constraint->setActive(true);
}

KTButtonTitleAlignment::~KTButtonTitleAlignment() = default;

// The sign follows the button's side of the equation: an offset of 18 becomes a constant of 18
// when the button is the second item, and −18 when it is the first. When both items are buttons,
// the second one's title is used.
std::optional<KTButtonTitleAlignment::ButtonAndSign> KTButtonTitleAlignment::buttonAndSign() const
{
    if (!m_constraint || m_constraint->firstAttribute() != LayoutAttribute::Leading || m_constraint->secondAttribute() != LayoutAttribute::Leading)
        return std::nullopt;
    if (auto *button = qobject_cast<QAbstractButton *>(m_constraint->secondItem()))
        return ButtonAndSign {button, 1};
    if (auto *button = qobject_cast<QAbstractButton *>(m_constraint->firstItem()))
        return ButtonAndSign {button, -1};
    return std::nullopt;
}

void KTButtonTitleAlignment::updateConstant()
{
    const std::optional<ButtonAndSign> found = buttonAndSign();
    if (!found)
        return;
    const std::optional<double> offset = titleLeadingOffset(found->button);
    if (!offset)
        return;
    m_constraint->setConstant(found->sign * *offset);
}
