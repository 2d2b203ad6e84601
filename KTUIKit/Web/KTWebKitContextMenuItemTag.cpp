/*
 * Gives menu items the numbers that the context-menu filter works with. Engine actions are mapped
 * to numbers, a number is stored on a menu action as a dynamic property, and the filter reads it
 * back and checks its range.
 */
#include "KTWebKitContextMenuItemTag.h"

#include <QAction>

// Accepts 0 to 94, so -1 and 95 give no value. A number without a named constant, such as 40, is
// still a valid value, because the enum has int as its fixed underlying type.
std::optional<KTWebKitContextMenuItemTag> ktWebKitContextMenuItemTag(int rawValue)
{
    if (rawValue < 0 || rawValue > static_cast<int>(KTWebKitContextMenuItemTag::lastTag))
        return std::nullopt;
    return static_cast<KTWebKitContextMenuItemTag>(rawValue);
}

std::optional<int> ktWebKitContextMenuItemTagForAction(QWebEnginePage::WebAction action)
{
    using T = KTWebKitContextMenuItemTag;
    auto tag = [](T value) { return std::optional<int>(static_cast<int>(value)); };
    switch (action) {
    case QWebEnginePage::Back:
        return tag(T::goBack);
    case QWebEnginePage::Forward:
        return tag(T::goForward);
    case QWebEnginePage::Stop:
        return tag(T::stop);
    case QWebEnginePage::Reload:
    case QWebEnginePage::ReloadAndBypassCache:
        return tag(T::reload);
    case QWebEnginePage::Cut:
        return tag(T::cut);
    case QWebEnginePage::Copy:
        return tag(T::copy);
    case QWebEnginePage::Paste:
        return tag(T::paste);
    // The ways of opening a link share one number, so the filter keeps or drops them together.
    case QWebEnginePage::OpenLinkInThisWindow:
    case QWebEnginePage::OpenLinkInNewWindow:
    case QWebEnginePage::OpenLinkInNewTab:
    case QWebEnginePage::OpenLinkInNewBackgroundTab:
        return tag(T::openLinkInNewWindow);
    case QWebEnginePage::CopyLinkToClipboard:
        return tag(T::copyLinkToClipboard);
    case QWebEnginePage::DownloadLinkToDisk:
        return tag(T::downloadLinkToDisk);
    case QWebEnginePage::CopyImageToClipboard:
        return tag(T::copyImageToClipboard);
    // An image's address is treated like a link's address and not like the image itself.
    case QWebEnginePage::CopyImageUrlToClipboard:
        return tag(T::copyLinkToClipboard);
    case QWebEnginePage::DownloadImageToDisk:
        return tag(T::downloadImageToDisk);
    case QWebEnginePage::CopyMediaUrlToClipboard:
        return tag(T::copyMediaLinkToClipboard);
    case QWebEnginePage::DownloadMediaToDisk:
        return tag(T::downloadMediaToDisk);
    case QWebEnginePage::InspectElement:
        return tag(T::inspectElement);
    default:
        return std::nullopt;
    }
}

int ktContextMenuItemTag(const QAction *action)
{
    // An action without the property yields an invalid variant, whose conversion fails and gives
    // -1.
    bool ok = false;
    const int tag = action->property("ktWebKitContextMenuItemTag").toInt(&ok);
    return ok ? tag : -1;
}

void ktSetContextMenuItemTag(QAction *action, int tag)
{
    action->setProperty("ktWebKitContextMenuItemTag", tag);
}
