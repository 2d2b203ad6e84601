#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Views/KTActionMenuButton.h>

/** An action-menu button showing the kit's gear image at 19 × 11 points, tinted like text. Main thread only. */
class KTUIKIT_EXPORT KTGearMenuButton : public KTActionMenuButton
{
    Q_OBJECT
public:
    explicit KTGearMenuButton(QWidget *parent = nullptr);
    ~KTGearMenuButton() override;

protected:
    void performPostInstantiationConfiguration() override;
    void changeEvent(QEvent *event) override;

private:
    void updateImage();
};
