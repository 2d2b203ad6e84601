#pragma once

// The kind of detection script a factory list gives the New York Times' web sign-in, for tests that sign in on a
// page of the loopback server.

#include <QString>

namespace vantrel::test
{

/**
 * Posts, as the message body, the JSON that the page puts into its body's "data-post" attribute, and marks the
 * page ("data-detector" = "ran") so tests see where it ran.
 */
inline const QString PublisherDetectionScript = QStringLiteral(R"(
document.addEventListener('DOMContentLoaded', function () {
    document.documentElement.setAttribute('data-detector', 'ran');
    new MutationObserver(function () {
        var post = document.body.getAttribute('data-post');
        if (post !== null)
            window.webkit.messageHandlers.loginPanelMessageHandler.postMessage(JSON.parse(post));
    }).observe(document.body, { attributes: true });
});
)");

} // namespace vantrel::test
