#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

class KTAppearanceSensitiveWKWebView;
class QContextMenuEvent;
class QMenu;

/** Rebuilds a kit web view's context menu before it opens. */
class KTUIKITWEB_EXPORT KTWebViewDelegate
{
public:
    virtual ~KTWebViewDelegate() = default;
    /** The menu whose items are shown: \a menu itself (changed or not) or another one. */
    virtual QMenu *ktWebViewMenu(KTAppearanceSensitiveWKWebView *webView, QMenu *menu, QContextMenuEvent *event) = 0;
};
