#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <KTUIKit/Alerts/KTPresentationContext.h>

#include <QUrl>

#include <optional>

class PuzzleAggregator;

/**
 * Turns a credential-reset link ("vantrel://reset-auth?source=<name>") into a short dialogue: it names the
 * subscription, asks for confirmation, forgets the saved sign-in (keyring items and user name) and says so, so
 * that the next download asks again. The name in a link is outside text: it is only ever shown as plain text.
 */
namespace PuzzleSourceCredentialReset
{
/**
 * Handles \a url when it is a reset link: brings the program to the front and runs the dialogue's alerts in
 * \a context (none: application-modally) before it returns. Answers false, doing nothing, for any other URL.
 * Main thread only.
 */
VANTRELUI_EXPORT bool handleURL(const QUrl &url, const PuzzleAggregator &aggregator, const std::optional<KTPresentationContext> &context);
} // namespace PuzzleSourceCredentialReset
