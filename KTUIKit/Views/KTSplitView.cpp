/*
 * Keeps a row or stack of panes and gives each added view a KTSplitSubview to live in, so that
 * extents, limits and collapsing can be handled per pane. Its saved text is built by asking the
 * panes for their extents, and restoring goes the other way, through the first pane's
 * setCurrentExtent, which moves divider 0. The end of a live resize is passed on to the panes,
 * which remember their new extents.
 */
#include "KTSplitView.h"

#include "KTSplitSubview.h"

#include <KTUIKit/Layout/KTLayoutConstraintUtilities.h>

#include <Platform/UI/Layout/ViewLayout.h>

#include <cctype>
#include <charconv>
#include <cstdlib>

using namespace Qt::StringLiterals;

KTSplitViewDelegate::~KTSplitViewDelegate() = default;

KTSplitView::KTSplitView(QWidget *parent)
    : platform::SplitView(parent)
{
    commonSetup();
    setVertical(true);
}

KTSplitView::~KTSplitView() = default;

void KTSplitView::commonSetup()
{
    m_animationDuration = 0.15;
    setDividerThickness(0);
}

void KTSplitView::setDividerThickness(double thickness)
{
    m_dividerThickness = thickness;
    // The panes are laid out again at once, as the room left for them depends on the thickness.
    adjustSubviews();
}

void KTSplitView::addSubview(QWidget *view)
{
    if (!view)
        return;
    if (auto *pane = qobject_cast<KTSplitSubview *>(view)) {
        platform::SplitView::addSubview(pane);
        return;
    }
    // The wrapper takes over the view's frame and the view moves to its origin. Changing a
    // widget's parent hides it, hence the explicit show.
    auto *wrapper = new KTSplitSubview();
    wrapper->setGeometry(view->geometry());
    view->setParent(wrapper);
    view->move(0, 0);
    view->show();
    // Pinned, the view follows its pane; its old frame must not hold the pane at that size.
    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    ktConstrainToFillSuperview(view);
    platform::SplitView::addSubview(wrapper);
}

KTSplitSubview *KTSplitView::ktSplitSubviewAtIndex(unsigned index) const
{
    const QList<QWidget *> all = panes();
    Q_ASSERT(index < unsigned(all.size()));
    return qobject_cast<KTSplitSubview *>(all.value(qsizetype(index)));
}

QString KTSplitView::stringWithSavedState() const
{
    QString state = QString::asprintf("%lu", static_cast<unsigned long>(numberOfSubviews()));
    for (unsigned index = 0; index < numberOfSubviews(); ++index) {
        const KTSplitSubview *pane = ktSplitSubviewAtIndex(index);
        // A pane that is not a KTSplitSubview is written as 0, which keeps the later fields in
        // their places.
        state += QString::asprintf(" %f", pane ? pane->currentExtent() : 0.0);
    }
    return state;
}

bool KTSplitView::setStateFromString(const QString &string)
{
    const QStringList parts = string.split(u' ');
    // Text with a single field, such as "2", holds no extent and leaves the panes as they are.
    if (parts.size() < 2 || numberOfSubviews() == 0)
        return false;
    // Read leniently, as a single-precision number (a leading number, else 0), and always with a full stop
    // for the decimal separator: the state is written that way whatever the user's number format is.
    const QByteArray field = parts[1].toLatin1();
    const char *begin = field.constData();
    const char *end = begin + field.size();
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    // std::from_chars accepts a minus sign but no plus sign, so "+250" would otherwise be read as
    // 0.
    if (begin != end && *begin == '+')
        ++begin;
    float extent = 0;
    if (std::from_chars(begin, end, extent).ec != std::errc())
        extent = 0;
    if (KTSplitSubview *first = ktSplitSubviewAtIndex(0))
        first->setCurrentExtent(double(extent));
    return false;
}

void KTSplitView::viewDidEndLiveResize()
{
    for (QWidget *pane : panes()) {
        if (auto *split = qobject_cast<KTSplitSubview *>(pane))
            split->viewDidEndLiveResize();
    }
    platform::SplitView::viewDidEndLiveResize();
}
