/*
 * Keeps the alignment constraints of a form in step with its rows. Setting controllers only marks
 * the constraints as out of date; the next update pass drops the previous set and builds a new one
 * from the controllers in the top area.
 */
#include "KTLabeledFormStackView.h"

#include <KTUIKit/Layout/KTConstraints.h>

#include <Platform/UI/Controllers/ViewController.h>
#include <Platform/UI/Layout/ViewLayout.h>

KTLabeledFormStackView::KTLabeledFormStackView(QWidget *parent)
    : KTStackView(Qt::Vertical, parent)
{
}

KTLabeledFormStackView::~KTLabeledFormStackView() = default;

void KTLabeledFormStackView::ktSetViewControllers(const QList<platform::ViewController *> &controllers, Gravity gravity, bool)
{
    KTStackView::ktSetViewControllers(controllers, gravity, false);
    setNeedsUpdateConstraints(true);
}

void KTLabeledFormStackView::updateConstraints()
{
    KTStackView::updateConstraints();
    // Taken off the view while the list still holds them; once it is cleared, nothing here could
    // find them again.
    if (!m_formAlignmentConstraints.isEmpty())
        platform::removeConstraints(this, m_formAlignmentConstraints);
    m_formAlignmentConstraints.clear();
    QList<QWidget *> labels;
    QList<QWidget *> contents;
    for (const QPointer<platform::ViewController> &controller : topGravityViewControllers().value_or(ViewControllers {})) {
        if (!controller)
            continue;
        // A controller without the property yields a null pointer, which is still appended, hence
        // the check further down.
        labels.append(controller->property("labelView").value<QWidget *>());
        contents.append(controller->property("contentView").value<QWidget *>());
    }
    m_formAlignmentConstraints = ktConstrainDescendentViewsToAlignTrailingEdges(this, labels) + ktConstrainDescendentViewsToAlignLeadingEdges(this, contents);
    for (QWidget *label : labels) {
        if (label)
            platform::setContentCompressionResistancePriority(label, platform::LayoutPriorities::Required, Qt::Horizontal);
    }
    for (QWidget *view : arrangedSubviews())
        platform::setContentCompressionResistancePriority(view, 249, Qt::Horizontal);
}
