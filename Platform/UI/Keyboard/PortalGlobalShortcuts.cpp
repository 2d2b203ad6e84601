#include "PortalGlobalShortcuts.h"

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Keyboard/VirtualKeyCodes.h>
#include <Platform/UI/Logging.h>

#include <xkbcommon/xkbcommon.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace
{

const QString RequestInterface = u"org.freedesktop.portal.Request"_s;
const QString SessionInterface = u"org.freedesktop.portal.Session"_s;
const QString IdentifierPrefix = u"ktHK-"_s;

// One shortcut as the portal takes it: (id, {description, preferred_trigger}).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace platform
{

namespace
{

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)registered;
}

// The portal names keys by their XKB keysym names on the unshifted level of a U.S. layout ("k", "F1", "Return").
QString keyName(quint16 virtualKeyCode)
{
    static xkb_keymap *const us = [] {
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        if (!context)
            return static_cast<xkb_keymap *>(nullptr);
        const xkb_rule_names names {nullptr, nullptr, "us", nullptr, nullptr};
        xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_context_unref(context);
        return keymap;
    }();
    const std::optional<quint32> keycode = xkbKeyCodeForVirtualKeyCode(virtualKeyCode);
    if (!us || !keycode)
        return QString();
    const xkb_keysym_t *symbols = nullptr;
    if (xkb_keymap_key_get_syms_by_level(us, *keycode, 0, 0, &symbols) <= 0)
        return QString();
    char buffer[64];
    if (xkb_keysym_get_name(symbols[0], buffer, sizeof buffer) <= 0)
        return QString();
    return QString::fromLatin1(buffer);
}

} // namespace

bool PortalGlobalShortcuts::isAvailable(const QDBusConnection &connection)
{
    if (!connection.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(Service, Path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << Interface << u"version"_s;
    const QDBusMessage reply = connection.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString PortalGlobalShortcuts::preferredTrigger(quint16 virtualKeyCode, ModifierFlags modifiers)
{
    const QString key = keyName(virtualKeyCode);
    if (key.isEmpty())
        return QString();
    QString trigger;
    if (modifiers & ModifierCommand)
        trigger += u"CTRL+"_s;
    if (modifiers & ModifierOption)
        trigger += u"ALT+"_s;
    if (modifiers & ModifierShift)
        trigger += u"SHIFT+"_s;
    if (modifiers & ModifierControl)
        trigger += u"LOGO+"_s;
    return trigger + key;
}

PortalGlobalShortcuts::PortalGlobalShortcuts(const QDBusConnection &connection)
    : m_connection(connection)
{
    registerTypes();
    m_connection.connect(Service, Path, Interface, u"Activated"_s, this, SLOT(shortcutActivated(QDBusMessage)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    m_connection.disconnect(Service, Path, Interface, u"Activated"_s, this, SLOT(shortcutActivated(QDBusMessage)));
    if (!m_pendingRequest.isEmpty())
        m_connection.disconnect(Service, m_pendingRequest, RequestInterface, u"Response"_s, this, SLOT(requestAnswered(QDBusMessage)));
    closeSession();
}

bool PortalGlobalShortcuts::registerShortcut(const GlobalShortcut &shortcut)
{
    m_shortcuts[shortcut.identifier] = shortcut;
    scheduleBinding();
    return true;
}

void PortalGlobalShortcuts::unregisterShortcut(quint32 identifier)
{
    if (m_shortcuts.erase(identifier))
        scheduleBinding();
}

void PortalGlobalShortcuts::scheduleBinding()
{
    // A request still under way judged the old set: its answer is no longer wanted.
    if (!m_pendingRequest.isEmpty()) {
        m_connection.disconnect(Service, m_pendingRequest, RequestInterface, u"Response"_s, this, SLOT(requestAnswered(QDBusMessage)));
        m_pendingRequest.clear();
        m_step = Step::None;
    }
    // Changes made together (suspending, resuming, a whole set enabled) become one new session.
    if (m_bindingScheduled)
        return;
    m_bindingScheduled = true;
    QPointer<PortalGlobalShortcuts> self(this);
    MainQueue::async([self] {
        if (self) {
            self->m_bindingScheduled = false;
            self->bindAnew();
        }
    });
}

QString PortalGlobalShortcuts::nextToken()
{
    return u"vantrel%1"_s.arg(++m_tokenCounter);
}

// The portal answers on a request object whose path it derives from our unique name and the token; listening
// there before calling means no answer is missed.
bool PortalGlobalShortcuts::expectAnswer(const QString &requestPath)
{
    if (!m_pendingRequest.isEmpty())
        m_connection.disconnect(Service, m_pendingRequest, RequestInterface, u"Response"_s, this, SLOT(requestAnswered(QDBusMessage)));
    m_pendingRequest = requestPath;
    return m_connection.connect(Service, requestPath, RequestInterface, u"Response"_s, this, SLOT(requestAnswered(QDBusMessage)));
}

void PortalGlobalShortcuts::closeSession()
{
    if (m_session.isEmpty())
        return;
    m_connection.call(QDBusMessage::createMethodCall(Service, m_session, SessionInterface, u"Close"_s), QDBus::NoBlock);
    m_session.clear();
}

void PortalGlobalShortcuts::bindAnew()
{
    closeSession();
    if (m_shortcuts.empty()) {
        m_step = Step::None;
        return;
    }
    QString sender = m_connection.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString handleToken = nextToken();
    const QString sessionToken = nextToken();
    expectAnswer(u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, handleToken));
    m_step = Step::CreatingSession;
    QDBusMessage create = QDBusMessage::createMethodCall(Service, Path, Interface, u"CreateSession"_s);
    create << QVariantMap {{u"handle_token"_s, handleToken}, {u"session_handle_token"_s, sessionToken}};
    m_connection.call(create, QDBus::NoBlock);
}

void PortalGlobalShortcuts::bindShortcuts()
{
    QList<PortalShortcut> shortcuts;
    for (const auto &[identifier, shortcut] : m_shortcuts) {
        QVariantMap properties {{u"description"_s, shortcut.description.isEmpty() ? IdentifierPrefix + QString::number(identifier) : shortcut.description}};
        if (const QString trigger = preferredTrigger(shortcut.virtualKeyCode, shortcut.modifiers); !trigger.isEmpty())
            properties.insert(u"preferred_trigger"_s, trigger);
        shortcuts.append({IdentifierPrefix + QString::number(identifier), properties});
    }
    QString sender = m_connection.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString handleToken = nextToken();
    expectAnswer(u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, handleToken));
    m_step = Step::Binding;
    QDBusMessage bind = QDBusMessage::createMethodCall(Service, Path, Interface, u"BindShortcuts"_s);
    bind << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString() << QVariantMap {{u"handle_token"_s, handleToken}};
    m_connection.call(bind, QDBus::NoBlock);
}

void PortalGlobalShortcuts::requestAnswered(const QDBusMessage &message)
{
    if (message.path() != m_pendingRequest || message.arguments().size() < 2)
        return;
    m_connection.disconnect(Service, m_pendingRequest, RequestInterface, u"Response"_s, this, SLOT(requestAnswered(QDBusMessage)));
    m_pendingRequest.clear();
    const uint response = message.arguments().at(0).toUInt();
    QVariantMap results;
    message.arguments().at(1).value<QDBusArgument>() >> results;
    const Step step = m_step;
    m_step = Step::None;

    if (step == Step::CreatingSession) {
        const QVariant handle = results.value(u"session_handle"_s);
        m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        if (response != 0 || m_session.isEmpty()) {
            qCWarning(lcPlatformUI, "The desktop portal did not open a global shortcuts session");
            m_session.clear();
            return;
        }
        bindShortcuts();
        return;
    }
    if (step != Step::Binding)
        return;
    QSet<QString> bound;
    if (response == 0) {
        QList<PortalShortcut> shortcuts;
        results.value(u"shortcuts"_s).value<QDBusArgument>() >> shortcuts;
        for (const PortalShortcut &shortcut : std::as_const(shortcuts))
            bound.insert(shortcut.id);
    }
    std::vector<quint32> unbound;
    for (const auto &[identifier, shortcut] : m_shortcuts) {
        if (!bound.contains(IdentifierPrefix + QString::number(identifier)))
            unbound.push_back(identifier);
    }
    for (const quint32 identifier : unbound) {
        m_shortcuts.erase(identifier);
        reportUnbound(identifier);
    }
}

void PortalGlobalShortcuts::shortcutActivated(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const QString session = arguments.at(0).value<QDBusObjectPath>().path();
    const QString id = arguments.at(1).toString();
    if (session != m_session || !id.startsWith(IdentifierPrefix))
        return;
    bool ok = false;
    const quint32 identifier = id.mid(IdentifierPrefix.size()).toUInt(&ok);
    if (ok && m_shortcuts.count(identifier))
        activate(identifier);
}

} // namespace platform
