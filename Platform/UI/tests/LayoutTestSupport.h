#pragma once

// Widgets with known natural sizes and helpers for the layout tests.

#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Views/View.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>
#include <string>
#include <vector>

#include <ostream>

inline void PrintTo(const QRect &rect, std::ostream *os)
{
    *os << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
inline void PrintTo(const QRectF &rect, std::ostream *os)
{
    *os << "QRectF(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
inline void PrintTo(const QSize &size, std::ostream *os)
{
    *os << "QSize(" << size.width() << ", " << size.height() << ")";
}

namespace layouttest
{

/** A plain Qt widget whose size hint a test sets. */
class SizedWidget : public QWidget
{
public:
    explicit SizedWidget(QSize hint, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_hint(hint)
    {
    }
    QSize sizeHint() const override { return m_hint; }
    void setHint(QSize hint)
    {
        m_hint = hint;
        updateGeometry();
    }

private:
    QSize m_hint;
};

/** A View with a settable intrinsic size and alignment insets, recording its hooks into a shared log. */
class RecordingView : public platform::View
{
public:
    RecordingView(std::string name, std::vector<std::string> *log, QWidget *parent = nullptr)
        : platform::View(parent)
        , m_name(std::move(name))
        , m_log(log)
    {
        setObjectName(QString::fromStdString(m_name));
    }

    void updateConstraints() override
    {
        if (m_log)
            m_log->push_back("update:" + m_name);
        if (m_onUpdate)
            m_onUpdate();
        platform::View::updateConstraints();
    }
    void layout() override
    {
        if (m_log)
            m_log->push_back("layout:" + m_name);
        platform::View::layout();
    }
    QSizeF intrinsicContentSize() const override { return m_intrinsic; }
    QMarginsF alignmentRectInsets() const override { return m_insets; }
    bool isFlipped() const override { return m_flipped; }

    void setIntrinsic(QSizeF size)
    {
        m_intrinsic = size;
        invalidateIntrinsicContentSize();
    }
    void setInsets(QMarginsF insets) { m_insets = insets; }
    void setFlipped(bool flipped) { m_flipped = flipped; }
    void setOnUpdate(std::function<void()> onUpdate) { m_onUpdate = std::move(onUpdate); }

private:
    std::string m_name;
    std::vector<std::string> *m_log;
    QSizeF m_intrinsic {platform::NoIntrinsicMetric, platform::NoIntrinsicMetric};
    QMarginsF m_insets;
    bool m_flipped = true;
    std::function<void()> m_onUpdate;
};

/** Delivers posted events (layout requests, layout passes) until none is left. */
inline void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

inline platform::LayoutAnchor anchor(QObject *item, platform::LayoutAttribute attribute)
{
    return {item, attribute};
}

/** Activates a constraint and hands it back. */
inline platform::LayoutConstraintPtr on(const platform::LayoutConstraintPtr &constraint)
{
    constraint->setActive(true);
    return constraint;
}

/** A widget placed by constraints alone. */
template<typename W>
W *constrained(W *widget)
{
    platform::setTranslatesAutoresizingMaskIntoConstraints(widget, false);
    return widget;
}

} // namespace layouttest
