#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Views/KTStackView.h>

#include <Platform/UI/Layout/LayoutConstraint.h>

/**
 * A stack of form rows, one per view controller of its top area. Each controller names its label and its
 * control through the properties "labelView" and "contentView" (QWidget pointers); the stack lines the labels'
 * trailing edges up on one edge and the controls' leading edges on another, keeps labels from being squeezed,
 * and lets the rows give way first. Rows are replaced without animation. Main thread only.
 */
class KTUIKIT_EXPORT KTLabeledFormStackView : public KTStackView
{
    Q_OBJECT
public:
    explicit KTLabeledFormStackView(QWidget *parent = nullptr);
    ~KTLabeledFormStackView() override;

    /** Always without animation. */
    void ktSetViewControllers(const QList<platform::ViewController *> &controllers, Gravity gravity, bool animated = false);
    QList<platform::LayoutConstraintPtr> formAlignmentConstraints() const { return m_formAlignmentConstraints; }

    void updateConstraints() override;

private:
    QList<platform::LayoutConstraintPtr> m_formAlignmentConstraints;
};
