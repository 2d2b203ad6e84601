#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QPlainTextEdit>

/**
 * The network log's console: read-only plain text in which each event stands on a band of the system's
 * alternating row backgrounds. A block's band is its user state (the event's number, counted from 0; -1 or
 * none: no band), and the band spans the whole width of the view, padding included. The colours are resolved
 * while painting, so the bands follow the appearance. Main thread only.
 */
class KTUIKIT_EXPORT KTNetworkLogConsoleView : public QPlainTextEdit
{
    Q_OBJECT
public:
    /** The space between the text and the view's edges, in points. */
    static constexpr double LineFragmentPadding = 10.0;

    explicit KTNetworkLogConsoleView(QWidget *parent = nullptr);
    ~KTNetworkLogConsoleView() override;

    /** The colour of band \a band in the view's appearance; none for a negative band. */
    QColor bandColor(int band) const;
    /** Whether the view shows the end of its text (the vertical scroll bar at its maximum). */
    bool isAtBottom() const;
    /** Shows the end of the text, laying out only what the view then shows. */
    void scrollToEnd();

protected:
    void paintEvent(QPaintEvent *event) override;
    /** A view that showed the end of its text still shows it at its new size. */
    void resizeEvent(QResizeEvent *event) override;
};
