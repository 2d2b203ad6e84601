#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Views/KTPlacard.h>

/** A placard set up as a status bar along a window's bottom edge: no fill and a one-pixel line along its top. */
class KTUIKIT_EXPORT KTStatusBarView : public KTPlacard
{
    Q_OBJECT
public:
    explicit KTStatusBarView(QWidget *parent = nullptr);
    ~KTStatusBarView() override;
};
