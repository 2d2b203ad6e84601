// The log's redaction steps: each event once, its two URL diagnostics and its content, by the HTTP layer's
// rules, so the log and every other log line of the process hide secrets alike.

#include "KTNetworkLogWindowController.h"

#include <KTFoundation/HTTP/KTNetworkLogRedaction.h>
#include <KTFoundation/HTTP/KTSecretsInUse.h>

namespace
{

// Shared by requests and replies. When the URL yields a notice, that notice stands in for the
// whole content, which is then not examined at all.
QString networkLogRedactedContent(const KTNetworkLoggingEvent &event, const QStringList &sensitiveStrings)
{
    // Both callers run redactDiagnostics() first, so the URL tested here is already in its
    // redacted form. An event without one is tested with an empty string.
    const auto url = event.diagnostic(KTNetworkLoggingDiagnosticName::requestURL);
    if (const std::optional<QString> notice = ktOAuthEndpointNotice(url ? url->stringValue() : QString()))
        return *notice;
    // Absent content becomes an empty string, for which the text block leaves out its content
    // lines.
    return ktRedactedContent(event.eventContent.value_or(QString()), sensitiveStrings);
}

} // namespace

void KTNetworkLogWindowController::ensureRequestContentIsRedacted(KTNetworkLoggingEvent &event)
{
    // A queued event comes through here twice, on arrival and again when the queue is written out;
    // the flag makes the second pass a no-op.
    if (event.eventContentIsRedacted)
        return;
    // Fetched once per event, so the URLs and the content are matched against the same list, the
    // one in force when the event arrived.
    const QStringList sensitiveStrings = stringsToRedactFromRequestContent();
    redactDiagnostics(event, sensitiveStrings);
    event.eventContent = requestTextStringWithRedactedContent(event, sensitiveStrings);
    event.eventContentIsRedacted = true;
}

void KTNetworkLogWindowController::ensureResponseContentIsRedacted(KTNetworkLoggingEvent &event)
{
    if (event.eventContentIsRedacted)
        return;
    const QStringList sensitiveStrings = stringsToRedactFromResponseContent();
    redactDiagnostics(event, sensitiveStrings);
    event.eventContent = responseTextStringWithRedactedContent(event, sensitiveStrings);
    event.eventContentIsRedacted = true;
}

// Changes the event in place, so whoever else holds it sees the redacted URLs too.
void KTNetworkLogWindowController::redactDiagnostics(KTNetworkLoggingEvent &event, const QStringList &sensitiveStrings)
{
    for (const KTNetworkLoggingDiagnosticName name : {KTNetworkLoggingDiagnosticName::requestURL, KTNetworkLoggingDiagnosticName::rpcEndpointURL}) {
        if (const auto diagnostic = event.diagnostic(name))
            diagnostic->value = redactDiagnosticValue(diagnostic->stringValue(), name, sensitiveStrings);
    }
}

QString KTNetworkLogWindowController::redactDiagnosticValue(
    const QString &value, KTNetworkLoggingDiagnosticName identifier, const QStringList &sensitiveStrings) const
{
    // redactDiagnostics() passes only these two names; the test matters to a direct caller, who
    // gets any other value back unchanged.
    if (identifier != KTNetworkLoggingDiagnosticName::requestURL && identifier != KTNetworkLoggingDiagnosticName::rpcEndpointURL)
        return value;
    return ktRedactedURLString(value, sensitiveStrings);
}

QString KTNetworkLogWindowController::requestTextStringWithRedactedContent(const KTNetworkLoggingEvent &event, const QStringList &sensitiveStrings) const
{
    return networkLogRedactedContent(event, sensitiveStrings);
}

QString KTNetworkLogWindowController::responseTextStringWithRedactedContent(const KTNetworkLoggingEvent &event, const QStringList &sensitiveStrings) const
{
    return networkLogRedactedContent(event, sensitiveStrings);
}

QStringList KTNetworkLogWindowController::stringsToRedactFromRequestContent() const
{
    // Unless a client says otherwise, every secret the networking layer holds now is hidden.
    return m_requestSensitiveStringsProvider ? m_requestSensitiveStringsProvider() : KTSecretsInUse::all();
}

QStringList KTNetworkLogWindowController::stringsToRedactFromResponseContent() const
{
    // A provider replaces the default list rather than adding to it: one that returns an empty
    // list leaves no strings from KTSecretsInUse to hide.
    return m_responseSensitiveStringsProvider ? m_responseSensitiveStringsProvider() : KTSecretsInUse::all();
}
