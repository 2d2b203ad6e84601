#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Views/KTAutosavingTabView.h>

/**
 * An autosaving tab view that moves to the next tab with Command-Control-Right and to the previous one with
 * Command-Control-Left, wrapping round at either end (on Linux: Ctrl-Meta with the arrows, which a desktop may
 * keep for itself). Main thread only.
 */
class KTUIKIT_EXPORT KTKeyNavTabView : public KTAutosavingTabView
{
    Q_OBJECT
public:
    explicit KTKeyNavTabView(QWidget *parent = nullptr);
    ~KTKeyNavTabView() override;

    /** Takes Command-Control with the left or right arrow (other modifiers may be held too); nothing else. */
    bool performKeyEquivalent(const platform::KeyEvent &event) override;
};
