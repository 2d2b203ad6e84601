#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Controls/SplitView.h>

class KTSplitSubview;

/** Optional messages a split view's delegate (a QObject implementing this, held weakly) receives. */
class KTUIKIT_EXPORT KTSplitViewDelegate
{
public:
    virtual ~KTSplitViewDelegate();
    virtual void ktSplitViewDidCollapseSubview(class KTSplitView *, KTSplitSubview *) { }
    virtual void ktSplitViewDidExpandSubview(class KTSplitView *, KTSplitSubview *) { }
    virtual void ktSplitViewDidChangeUncollapsedExtentForSubview(class KTSplitView *, KTSplitSubview *) { }
};

/**
 * A split view whose every pane is a KTSplitSubview (other views are wrapped in one), with a settable divider
 * thickness (0 at first), a collapse animation duration and a one-line text form of its pane extents. Made in
 * code, its panes are side by side. Main thread only.
 */
class KTUIKIT_EXPORT KTSplitView : public platform::SplitView
{
    Q_OBJECT
public:
    explicit KTSplitView(QWidget *parent = nullptr);
    ~KTSplitView() override;

    double dividerThickness() const override { return m_dividerThickness; }
    void setDividerThickness(double thickness);
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double seconds) { m_animationDuration = seconds; }

    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }
    KTSplitViewDelegate *splitViewDelegate() const { return dynamic_cast<KTSplitViewDelegate *>(m_delegate.data()); }

    /** A KTSplitSubview joins as it is; any other view is wrapped in a new pane of its frame, pinned to its edges. */
    void addSubview(QWidget *view) override;
    unsigned numberOfSubviews() const { return unsigned(panes().size()); }
    /** The pane at \a index, which must be below numberOfSubviews(). */
    KTSplitSubview *ktSplitSubviewAtIndex(unsigned index) const;

    /** "<count> <extent> <extent> …", each extent with six decimals ("2 250.000000 473.500000"). */
    QString stringWithSavedState() const;
    /** Sets the first pane's extent from the second field (read as a single-precision number); always false. */
    bool setStateFromString(const QString &string);

protected:
    void viewDidEndLiveResize() override;

private:
    void commonSetup();

    double m_dividerThickness = 0;
    double m_animationDuration = 0.15;
    QPointer<QObject> m_delegate;
};
