#pragma once

#include <KTUIKit/Web/KTAppearanceSensitiveWKWebView.h>

/**
 * The web view inside a web content label: it takes no focus, is hidden from accessibility (the label
 * speaks for it) and lets mouse events pass to the label, which hands a Control-click to its context menu.
 */
class KTUIKITWEB_EXPORT KTWebContentLabelWebView : public KTAppearanceSensitiveWKWebView
{
    Q_OBJECT
public:
    KTWebContentLabelWebView(const platform::WebViewConfiguration &configuration, QWidget *parent = nullptr);

    /** Opens the page's context menu at \a globalPosition (the label's Control-click). */
    void openContextMenu(const QPoint &globalPosition);
};
