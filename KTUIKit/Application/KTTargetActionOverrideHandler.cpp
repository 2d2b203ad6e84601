/*
 * Lets the key window's document, then the window itself, redirect an action. A null answer from
 * the first passes the question on to the second, so a handler can decline one action and redirect
 * another.
 */
#include "KTTargetActionOverrideHandler.h"

#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Windows/WindowController.h>

#include <QWidget>

KTTargetActionOverrideHandler::~KTTargetActionOverrideHandler() = default;

QObject *ktEffectiveActionTarget(const QString &action, QObject *proposedTarget, QObject *sender)
{
    QWidget *keyWindow = platform::Application::keyWindow();
    if (!keyWindow)
        return proposedTarget;
    if (const platform::WindowController *controller = platform::WindowController::forWindow(keyWindow)) {
        // The cast goes across to an unrelated base class, so it needs a polymorphic object; a
        // null document simply yields no handler.
        if (auto *handler = dynamic_cast<KTTargetActionOverrideHandler *>(controller->document())) {
            if (QObject *target = handler->overrideTarget(action, proposedTarget, sender))
                return target;
        }
    }
    if (auto *handler = dynamic_cast<KTTargetActionOverrideHandler *>(keyWindow)) {
        if (QObject *target = handler->overrideTarget(action, proposedTarget, sender))
            return target;
    }
    return proposedTarget;
}
