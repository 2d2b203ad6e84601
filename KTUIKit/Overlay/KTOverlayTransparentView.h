#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QWidget>

/** The overlay window's content view: it fills what it is asked to draw with the clear colour, so draws nothing. */
class KTUIKIT_EXPORT KTOverlayTransparentView : public QWidget
{
    Q_OBJECT
public:
    explicit KTOverlayTransparentView(QWidget *parent = nullptr);
    ~KTOverlayTransparentView() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
