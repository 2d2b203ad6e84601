#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QIcon>
#include <QWidget>

/**
 * The content of a notification panel: a rounded dark rectangle with the application's icon and the note in
 * white bold text. A click (without Ctrl) or any key asks the panel to close.
 */
class KTUIKIT_EXPORT KTNotificationView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int iconLeftMargin = 20;
    static constexpr int iconRightMargin = 20;
    static constexpr int iconTopMargin = 20;
    static constexpr int textLeftMargin = 10;
    static constexpr int textRightMargin = 20;
    static constexpr int textTopMargin = 20;
    static constexpr int viewBottomMargin = 20;
    static constexpr QSize standardIconSize {32, 32};
    /** The width the text is wrapped to when the view is sized. */
    static constexpr int textWrapWidth = 300;

    explicit KTNotificationView(QWidget *parent = nullptr);
    ~KTNotificationView() override;

    QString noteText() const { return m_noteText; }
    void setNoteText(const QString &text);
    /** The bold 20-point font of the note. */
    QFont noteFont() const;
    /** The size the text takes when wrapped to textWrapWidth. */
    QSize idealTextSize() const;
    /** The view's size for its text: icon, margins and text; never lower than the icon with its margins. */
    QSize sizeForText() const;

Q_SIGNALS:
    /** A click or a key asked the panel to close. */
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_noteText;
    QIcon m_noteIcon;
    QPoint m_dragOffset;
};
