/*
 * Makes the web view inert to focus and mouse input; since clicks cannot reach it, the context
 * menu is opened by passing a built event straight to its handler.
 */
#include "KTWebContentLabelWebView.h"

#include <QContextMenuEvent>

KTWebContentLabelWebView::KTWebContentLabelWebView(const platform::WebViewConfiguration &configuration, QWidget *parent)
    : KTAppearanceSensitiveWKWebView(configuration, true, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAccessibleName(QString());
}

void KTWebContentLabelWebView::openContextMenu(const QPoint &globalPosition)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, mapFromGlobal(globalPosition), globalPosition, Qt::ControlModifier);
    contextMenuEvent(&event);
}
