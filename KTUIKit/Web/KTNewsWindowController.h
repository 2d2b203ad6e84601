#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Web/KTWebWindowController.h>

/**
 * The window of a news item, and of a puzzle source's suspension notice: a web window whose layout is named
 * "KTNewsWindowController". It shows only the page it was given: links go to the browser as in any web window,
 * and nothing else (a refresh or redirect the page asks for) takes the window elsewhere.
 */
class KTUIKITWEB_EXPORT KTNewsWindowController : public KTWebWindowController
{
    Q_OBJECT
public:
    using KTWebWindowController::KTWebWindowController;
    ~KTNewsWindowController() override;

    /** "KTNewsWindowController": the name of the window's layout, built in code. */
    QString windowNibName() const override;

    KTNavigationPolicy webContentWillReturnNavigationPolicy(
        KTWebContentViewController *controller, KTNavigationPolicy defaultPolicy, const platform::WebPage::NavigationAction &action) override;

protected:
    void loadWindow() override;

private:
    bool m_givenPageRequested = false;
};

/** A view controller for use inside the news window's layout; it adds nothing to KTViewController. */
class KTUIKITWEB_EXPORT KTNewsPresentationViewController : public KTViewController
{
    Q_OBJECT
public:
    using KTViewController::KTViewController;
    ~KTNewsPresentationViewController() override;
};
