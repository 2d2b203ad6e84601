/*
 * Builds the entries of the network log and lets an observer get from a notification back to the
 * object that posted it. Entries carry diagnostics, whose fixed names are turned into identifier
 * text through one table and found again by that text. Posting first records the object under its
 * address in a registry guarded by a mutex, then sends the notification; the observer's lookup
 * reads the same registry, so an object posted by another route is not found.
 */
#include "KTNetworkLogging.h"

#include <KTFoundation/System/KTFoundationBundle.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QUrl>

#include <mutex>
#include <unordered_map>

using namespace Qt::StringLiterals;

const QString KTNetworkRequestSentNotification = u"KTNetworkRequestSentNotification"_s;
const QString KTNetworkResponseReceivedNotification = u"KTNetworkResponseReceivedNotification"_s;

namespace
{
// Both conversions below scan this table, so one row serves both directions. An enum member
// without a row would get a null string as its identifier.
constexpr std::pair<KTNetworkLoggingDiagnosticName, const char16_t *> s_rawValues[] = {
    {KTNetworkLoggingDiagnosticName::requestURL, u"com.fenwary.ktfoundation.kthttprequest.url"},
    {KTNetworkLoggingDiagnosticName::httpMethod, u"com.fenwary.ktfoundation.kthttprequest.httpMethod"},
    {KTNetworkLoggingDiagnosticName::statusCode, u"com.fenwary.ktfoundation.kthttprequest.statusCode"},
    {KTNetworkLoggingDiagnosticName::rpcMethodName, u"com.fenwary.ktfoundation.kthttprequest.rpcMethodName"},
    {KTNetworkLoggingDiagnosticName::rpcEndpointURL, u"com.fenwary.ktfoundation.kthttprequest.rpcEndpointURL"},
};
} // namespace

QString ktRawValue(KTNetworkLoggingDiagnosticName name)
{
    for (const auto &[member, raw] : s_rawValues) {
        if (member == name)
            return QString::fromUtf16(raw);
    }
    return QString();
}

std::optional<KTNetworkLoggingDiagnosticName> ktNetworkLoggingDiagnosticName(const QString &rawValue)
{
    for (const auto &[member, raw] : s_rawValues) {
        if (rawValue == QStringView(raw))
            return member;
    }
    return std::nullopt;
}

KTNetworkEventDiagnostic::KTNetworkEventDiagnostic(QString identifier, QString localizedName, QVariant value)
    : identifier(std::move(identifier))
    , localizedName(std::move(localizedName))
    , value(std::move(value))
{
}

// Stores the name as its identifier text, so lookups treat both kinds of diagnostic alike.
KTNetworkEventDiagnostic::KTNetworkEventDiagnostic(KTNetworkLoggingDiagnosticName name, QString localizedName, QVariant value)
    : KTNetworkEventDiagnostic(ktRawValue(name), std::move(localizedName), std::move(value))
{
}

QString KTNetworkEventDiagnostic::stringValue() const
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return value.toString();
    case QMetaType::QUrl:
        // Percent-encodes the URL, so a space in a path shows as %20.
        return QString::fromUtf8(value.toUrl().toEncoded(QUrl::FullyEncoded));
    // An invalid variant lands here, as do types not listed above, such as dates and lists.
    default:
        return KTFoundationLocalizedString(u"<missing value>"_s);
    }
}

QString KTNetworkEventDiagnostic::description() const
{
    return u"<KTNetworkEventDiagnostic: 0x"_s + QString::number(quintptr(this), 16) + u"> "_s + localizedName + u": "_s + stringValue();
}

// The date is read from the current clock at construction, so it tells when the entry was built.
KTNetworkLoggingEvent::KTNetworkLoggingEvent(KTNetworkLoggingEventPhase phase, std::optional<QString> content, std::optional<KTNetworkingError> error)
    : eventPhase(phase)
    , eventDate(platform::Clock::current()->now())
    , eventContent(std::move(content))
    , networkingError(std::move(error))
{
}

void KTNetworkLoggingEvent::addDiagnostic(std::shared_ptr<KTNetworkEventDiagnostic> diagnostic)
{
    diagnostics.append(std::move(diagnostic));
}

void KTNetworkLoggingEvent::removeDiagnostic(const std::shared_ptr<KTNetworkEventDiagnostic> &diagnostic)
{
    // Shared pointers compare by address, so another diagnostic with the same identifier stays.
    diagnostics.removeAll(diagnostic);
}

std::shared_ptr<KTNetworkEventDiagnostic> KTNetworkLoggingEvent::diagnosticWithIdentifier(const QString &identifier) const
{
    for (const auto &diagnostic : diagnostics) {
        if (diagnostic && diagnostic->identifier == identifier)
            return diagnostic;
    }
    return nullptr;
}

std::shared_ptr<KTNetworkEventDiagnostic> KTNetworkLoggingEvent::diagnostic(KTNetworkLoggingDiagnosticName name) const
{
    return diagnosticWithIdentifier(ktRawValue(name));
}

KTNetworkLogging::~KTNetworkLogging() = default;

namespace
{
// The logging objects that announced themselves, by address: a notification's sender is an address only, and the
// log must know that the object behind it is a live logging object before it asks it anything.
std::mutex s_announcedMutex;
// Weak references keep the registry from prolonging an object's life. An expired entry stays until
// the next post sweeps it out.
std::unordered_map<const void *, std::weak_ptr<KTNetworkLogging>> s_announced;
} // namespace

// An unknown address and an expired entry both give null. Otherwise the returned pointer keeps the
// object alive while the caller uses it.
std::shared_ptr<KTNetworkLogging> ktNetworkLoggingObject(const platform::Notification &notification)
{
    const std::scoped_lock lock(s_announcedMutex);
    const auto found = s_announced.find(notification.sender);
    return found == s_announced.end() ? nullptr : found->second.lock();
}

void ktPostNetworkLoggingNotification(const QString &name, const std::shared_ptr<KTNetworkLogging> &object)
{
    {
        // The lock must end before the post below: observers run inside that call and may call
        // ktNetworkLoggingObject(), which takes the same non-recursive mutex.
        const std::scoped_lock lock(s_announcedMutex);
        std::erase_if(s_announced, [](const auto &entry) { return entry.second.expired(); });
        // Overwrites what an earlier object at a reused address left. The key must be the same
        // pointer that is posted as sender, or the lookup misses.
        s_announced[object.get()] = object;
    }
    platform::NotificationCenter::defaultCenter().post(name, object.get());
}
