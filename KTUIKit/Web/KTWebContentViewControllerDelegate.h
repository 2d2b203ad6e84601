#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <KTUIKit/Controllers/KTWebContent.h>
#include <KTUIKit/Web/KTNavigationPolicy.h>

#include <Platform/Web/WebPage.h>
#include <Platform/Web/WebViewConfiguration.h>

#include <QSizeF>

class KTWebContentViewController;

/** What the host of a web content view controller hears; every answer has a default, so a delegate implements what it needs. */
class KTUIKITWEB_EXPORT KTWebContentViewControllerDelegate
{
public:
    virtual ~KTWebContentViewControllerDelegate() = default;

    /** Once, before the web view exists: add user scripts and message handlers here. */
    virtual void webContentWillUseConfiguration(KTWebContentViewController *controller, platform::WebViewConfiguration &configuration)
    {
        (void)controller;
        (void)configuration;
    }
    /** At the start of every load of the controller's content (the first inside its constructor). */
    virtual void webContentWillBeginLoading(KTWebContentViewController *controller) { (void)controller; }
    /** After every finished load, once the content is measured; the title is empty when the page has none. */
    virtual void webContentDidFinishLoading(KTWebContentViewController *controller, const QString &title, QSizeF contentSize)
    {
        (void)controller;
        (void)title;
        (void)contentSize;
    }
    /** The policy for a navigation; \a defaultPolicy is what the controller would answer. */
    virtual KTNavigationPolicy webContentWillReturnNavigationPolicy(
        KTWebContentViewController *controller, KTNavigationPolicy defaultPolicy, const platform::WebPage::NavigationAction &action)
    {
        (void)controller;
        (void)action;
        return defaultPolicy;
    }
};
