#pragma once

// Helpers of the grid view's widget tests: a view that records the areas it is asked to redraw, a floating
// field and an alert presenter that record what they are asked to show, and rendering into images.

#include "GridTestSupport.h"

#include <Gridscape/View/PuzzleAlertPresenter.h>
#include <Gridscape/View/PuzzleView.h>
#include <Gridscape/View/SpecialAnswerInput.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>

namespace gridtest
{

class RecordingPuzzleView : public PuzzleView
{
public:
    using PuzzleView::PuzzleView;

    QList<QRectF> requestedRects;
    int wholeViewRequests = 0;
    int paints = 0;
    /** The accessibility events posted, when listening is on (as if an assistive technology were running). */
    QList<QAccessible::Event> accessibilityEvents;
    /** The element (or view) of each event, beside accessibilityEvents. */
    QList<QAccessibleInterface *> accessibilityEventTargets;
    bool listensForAccessibility = false;

    void setNeedsDisplayInRect(const QRectF &rect) override
    {
        requestedRects.append(rect);
        PuzzleView::setNeedsDisplayInRect(rect);
    }
    void setNeedsDisplay() override
    {
        ++wholeViewRequests;
        PuzzleView::setNeedsDisplay();
    }
    void forgetRequests()
    {
        requestedRects.clear();
        wholeViewRequests = 0;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        PuzzleView::paintEvent(event);
    }
    void postAccessibilityEvent(QAccessibleEvent &event) override
    {
        if (listensForAccessibility) {
            accessibilityEvents.append(event.type());
            accessibilityEventTargets.append(event.accessibleInterface());
        }
        PuzzleView::postAccessibilityEvent(event);
    }
    bool isAccessibilityActive() const override { return listensForAccessibility || PuzzleView::isAccessibilityActive(); }
};

class RecordingSpecialAnswerInput : public SpecialAnswerInput
{
public:
    QRectF frame;
    QFont editingFont;
    QString initialValue;
    /** What the field holds when it is closed. */
    QString text;
    double baselineOffset = 0;
    int presentations = 0;
    bool suspended = false;
    Completion completion;

    void presentInputView(const QRectF &screenFrame, const QFont &font, const QString &initial, QWidget *, Completion done) override
    {
        if (isBeingPresented()) {
            dismissInputView();
            return;
        }
        ++presentations;
        frame = screenFrame;
        editingFont = font;
        initialValue = initial;
        text = initial;
        completion = std::move(done);
    }
    bool isBeingPresented() const override { return bool(completion); }
    void dismissInputView() override
    {
        if (Completion done = std::exchange(completion, nullptr))
            done(text);
    }
    QRectF presentationFrame() const override { return frame; }
    void setPresentationFrame(const QRectF &screenFrame) override { frame = screenFrame; }
    QFont font() const override { return editingFont; }
    void setFont(const QFont &font) override { editingFont = font; }
    double textBaselineOffset() const override { return baselineOffset; }
    void setTextBaselineOffset(double offset) override { baselineOffset = offset; }
    void setSuspended(bool value) override { suspended = value; }
};

class RecordingAlertPresenter : public PuzzleAlertPresenter
{
public:
    QStringList titles;
    void presentAlert(QWidget *, const QString &title, const QString &) override { titles.append(title); }
};

/** The registered defaults in place and the solving preferences as registered, as at a fresh start. */
inline void resetGridPreferences()
{
    platform::MainQueue::drain();
    platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());
    for (const QString &key : solvingPreferenceKeys())
        platform::UserDefaults::standard().removeObject(key);
}

/** The view's whole grid drawn into an image of \a ratio device pixels per point (transparent where nothing is drawn). */
inline QImage renderView(const AbstractPuzzleView &view, double ratio = 1.0)
{
    QImage image(QSize(int(view.width() * ratio), int(view.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.drawGrid(painter, QRectF(0, 0, view.width(), view.height()));
    return image;
}

/** The pixel at point (x, y) of the view in an image rendered at \a ratio. */
inline QColor pixelAt(const QImage &image, double x, double y)
{
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(int(x * ratio), int(y * ratio));
}

/** Whether a pixel of \a rect (view points) is darker than \a threshold (grey level 0–255). */
inline bool hasInk(const QImage &image, const QRectF &rect, int threshold = 120)
{
    const double ratio = image.devicePixelRatio();
    const QRect pixels(int(rect.left() * ratio), int(rect.top() * ratio), int(rect.width() * ratio), int(rect.height() * ratio));
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (qGray(image.pixel(x, y)) < threshold && qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

/** The bounding box (view points) of the pixels of \a rect darker than \a threshold; null without any. */
inline QRectF inkBounds(const QImage &image, const QRectF &rect, int threshold = 120)
{
    const double ratio = image.devicePixelRatio();
    QRectF bounds;
    for (int y = int(rect.top() * ratio); y < int(rect.bottom() * ratio); ++y) {
        for (int x = int(rect.left() * ratio); x < int(rect.right() * ratio); ++x) {
            if (qGray(image.pixel(x, y)) < threshold)
                bounds = bounds.united(QRectF(x / ratio, y / ratio, 1 / ratio, 1 / ratio));
        }
    }
    return bounds;
}

} // namespace gridtest
