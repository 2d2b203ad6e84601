#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>

class QWidget;

namespace platform
{

/**
 * Marks a view that shows web content (a web view). Editing inside web content is the page's business: code
 * that commits editing leaves such a first responder alone, and may ask the page to run a script.
 */
class PLATFORMUI_EXPORT WebContentResponder
{
public:
    virtual ~WebContentResponder();
    /** Runs \a script in the page without waiting for (or looking at) its result. */
    virtual void evaluateScriptWithoutWaiting(const QString &script) = 0;
};

/** The web content view \a widget belongs to (itself or an ancestor), or null. */
PLATFORMUI_EXPORT WebContentResponder *webContentResponder(QWidget *widget);

} // namespace platform
