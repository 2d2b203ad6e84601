#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <KTFoundation/HTTP/KTNetworkingError.h>

#include <Platform/Core/Dates/Date.h>

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

/** Posted on the main thread right after a request's data task starts; the notification carries the request. */
KTFOUNDATION_EXPORT extern const QString KTNetworkRequestSentNotification;
/** Posted on the main thread when an attempt of a request ends; the notification carries the request. */
KTFOUNDATION_EXPORT extern const QString KTNetworkResponseReceivedNotification;

/** The fixed identifiers of the diagnostics of a log entry. */
enum class KTNetworkLoggingDiagnosticName {
    requestURL,
    httpMethod,
    statusCode,
    rpcMethodName,
    rpcEndpointURL,
};

/** The identifier of `name`, as stored in a diagnostic. */
KTFOUNDATION_EXPORT QString ktRawValue(KTNetworkLoggingDiagnosticName name);
/** The name whose identifier is `rawValue`, or nothing for any other text. */
KTFOUNDATION_EXPORT std::optional<KTNetworkLoggingDiagnosticName> ktNetworkLoggingDiagnosticName(const QString &rawValue);

/** One named fact about a logged message: an identifier, the label the log shows and a value (text, number, URL). */
class KTFOUNDATION_EXPORT KTNetworkEventDiagnostic
{
public:
    KTNetworkEventDiagnostic(QString identifier, QString localizedName, QVariant value);
    KTNetworkEventDiagnostic(KTNetworkLoggingDiagnosticName name, QString localizedName, QVariant value);

    QString identifier;
    QString localizedName;
    QVariant value;

    /** The value as text: a text itself, a number's digits, a URL's fully encoded form, else "<missing value>". */
    QString stringValue() const;
    QString description() const;
};

/** The phase of a log entry. */
enum class KTNetworkLoggingEventPhase : qint64 {
    request = 0,
    response = 1,
};

/** One entry of the network log: the phase, when it was made, its content, the error and named diagnostics. */
class KTFOUNDATION_EXPORT KTNetworkLoggingEvent
{
public:
    KTNetworkLoggingEvent(KTNetworkLoggingEventPhase phase, std::optional<QString> content, std::optional<KTNetworkingError> error);

    /** Set by the log once it has replaced the content with its redacted form. */
    bool eventContentIsRedacted = false;
    KTNetworkLoggingEventPhase eventPhase;
    platform::Date eventDate;
    QList<std::shared_ptr<KTNetworkEventDiagnostic>> diagnostics;
    std::optional<QString> eventContent;
    std::optional<KTNetworkingError> networkingError;

    void addDiagnostic(std::shared_ptr<KTNetworkEventDiagnostic> diagnostic);
    /** Removes every entry that is this very diagnostic. */
    void removeDiagnostic(const std::shared_ptr<KTNetworkEventDiagnostic> &diagnostic);
    /** The first diagnostic with `identifier`, in the order added. */
    std::shared_ptr<KTNetworkEventDiagnostic> diagnosticWithIdentifier(const QString &identifier) const;
    std::shared_ptr<KTNetworkEventDiagnostic> diagnostic(KTNetworkLoggingDiagnosticName name) const;
};

/**
 * What the network log asks of an object that announced a message. The two notifications above name the object
 * by address; an observer gets the object itself, checked to be a live logging object, from
 * ktNetworkLoggingObject(). Each read of an event builds a new one.
 */
class KTFOUNDATION_EXPORT KTNetworkLogging
{
public:
    virtual ~KTNetworkLogging();

    virtual std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingRequest() const = 0;
    virtual std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingResponse() const = 0;
    virtual QString stringForLoggingRequestContent() const = 0;
    virtual QString stringForLoggingResponseContent() const = 0;
    virtual std::optional<KTNetworkingError> networkingError() const = 0;
    virtual bool succeeded() const = 0;
};

namespace platform
{
struct Notification;
}

/** The live logging object that posted `notification` through the function below, or nothing. Thread-safe. */
KTFOUNDATION_EXPORT std::shared_ptr<KTNetworkLogging> ktNetworkLoggingObject(const platform::Notification &notification);
/** Posts `name` on the default centre, synchronously, with `object` as the sender. */
KTFOUNDATION_EXPORT void ktPostNetworkLoggingNotification(const QString &name, const std::shared_ptr<KTNetworkLogging> &object);
