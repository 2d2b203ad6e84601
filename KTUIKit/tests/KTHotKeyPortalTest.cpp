// Global hot keys through the desktop portal, against a fake org.freedesktop.portal.Desktop offering
// GlobalShortcuts that this test registers on a private session bus.

#include "SessionBus.h"
#include "ShellTestSupport.h"

#include <KTUIKit/Keyboard/KTHotKeyAction.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTHotKeyController.h>
#include <KTUIKit/Keyboard/KTHotKeyPreference.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Keyboard/PortalGlobalShortcuts.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSet>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <thread>

using namespace platform;
using namespace Qt::Literals::StringLiterals;

namespace
{

// A real PortalGlobalShortcuts backend, driven by a KTHotKeyController, talks over D-Bus to a fake
// portal in the same process. Registering an action leads to CreateSession, then BindShortcuts;
// the fake replies to each with a request path and follows with a Response signal, and its
// Activated signal finally reaches the action's target. The fake has its own bus connection but is
// served by the main thread, so tests must keep the event loop running while they wait. This
// initialiser runs before the tests, so the private bus is in place before they connect.
const bool s_onPrivateBus = vantrel::test::runOnPrivateSessionBus(vantrel::test::SessionBusServices::BusOnly);

// Modifier bits as hotKeyCombo takes them, distinct from the ModifierFlags used with
// preferredTrigger. Key 40 with 0x100 | 0x200 comes out as CTRL+SHIFT+k.
constexpr quint32 CarbonCommand = 0x100;
constexpr quint32 CarbonShift = 0x200;

// One shortcut as the backend asked for it, before the fake decides whether to bind it. The
// defaulted comparison lets whole lists be checked at once.
struct BoundShortcut
{
    QString id;
    QString description;
    QString preferredTrigger;
    bool operator==(const BoundShortcut &) const = default;
};

// A bound shortcut in the portal's answer: (id, {description, trigger_description}).
struct PortalAnswer
{
    QString id;
    QVariantMap properties;
};

// Writes the D-Bus structure (sa{sv}). The order of the fields is the wire format and must match
// the reading operator.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalAnswer &answer)
{
    argument.beginStructure();
    argument << answer.id << answer.properties;
    argument.endStructure();
    return argument;
}

// Needed even though the fake only sends this type: qDBusRegisterMetaType requires both streaming
// directions.
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalAnswer &answer)
{
    argument.beginStructure();
    argument >> answer.id >> answer.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro has to stand in the global namespace, which is why the unnamed namespace is closed
// before it and opened again after it.
Q_DECLARE_METATYPE(PortalAnswer)

namespace
{

// The portal as a desktop runs it: sessions, bindings (minus those the "user" leaves unbound) and activations.
class FakePortal : public QDBusVirtualObject
{
public:
    explicit FakePortal(QDBusConnection connection)
        : m_connection(connection)
    {
        qDBusRegisterMetaType<PortalAnswer>();
        // The list needs its own registration, because the Response carries a QList<PortalAnswer>
        // inside a variant and QtDBus could not marshal it otherwise.
        qDBusRegisterMetaType<QList<PortalAnswer>>();
    }

    QStringList createdSessions;
    QStringList closedSessions;
    // One entry for each BindShortcuts call, in order of arrival: the session path and the full
    // list asked for, including shortcuts that are then left unbound.
    QList<std::pair<QString, QList<BoundShortcut>>> bindings;
    // Read while BindShortcuts is being handled, so an id must be inserted before the event loop
    // delivers that call.
    QSet<QString> leaveUnbound;

    QString introspect(const QString &) const override { return QString(); }

    // Dispatches on interface and member. Returning true claims the message, so each such branch
    // sends its own reply; anything unknown returns false.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString member = message.member();
        if (message.interface() == u"org.freedesktop.DBus.Properties" && member == u"Get") {
            // The same value, 1, answers a Get for whichever property is asked. The QDBusVariant
            // wrapper is required because Get returns a variant.
            m_connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() == u"org.freedesktop.portal.Session" && member == u"Close") {
            // The session is identified by the path the call was sent to, which reaches this
            // object because it is registered for its sub-paths too.
            closedSessions << message.path();
            m_connection.send(message.createReply());
            return true;
        }
        if (message.interface() != PortalGlobalShortcuts::Interface)
            return false;
        // Turns the caller's unique bus name into a path element: ":1.42" loses its colon and
        // becomes "1_42". Together with the caller's own token this gives a request path that the
        // caller can work out beforehand.
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        if (member == u"CreateSession") {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
            const QString request = u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, options.value(u"handle_token"_s).toString());
            const QString session = u"/org/freedesktop/portal/desktop/session/%1/%2"_s.arg(sender, options.value(u"session_handle_token"_s).toString());
            createdSessions << session;
            // The method reply goes out before the Response signal on the same connection, so the
            // caller receives the request path first and the result second.
            m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(request, 0, {{u"session_handle"_s, session}});
            return true;
        }
        if (member == u"BindShortcuts") {
            const QString session = message.arguments().value(0).value<QDBusObjectPath>().path();
            QList<BoundShortcut> asked;
            QVariantList bound;
            // The const matters: it selects the reading overloads of beginArray and
            // beginStructure, whereas a non-const QDBusArgument would pick the writing
            // beginStructure.
            const QDBusArgument list = message.arguments().value(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                asked.append({id, properties.value(u"description"_s).toString(), properties.value(u"preferred_trigger"_s).toString()});
            }
            list.endArray();
            // Recorded before answering, so tests see what was requested and not what was granted.
            bindings.append({session, asked});
            // The options are the fourth argument here, after session, shortcuts and parent
            // window; in CreateSession they are the first.
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(3));
            const QString request = u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, options.value(u"handle_token"_s).toString());
            m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            QList<PortalAnswer> answer;
            for (const BoundShortcut &shortcut : std::as_const(asked)) {
                // An unbound shortcut is simply missing from the list, while the response code
                // stays 0; the backend has to notice the gap by comparing ids.
                if (!leaveUnbound.contains(shortcut.id))
                    answer.append({shortcut.id, {{u"description"_s, shortcut.description}, {u"trigger_description"_s, shortcut.preferredTrigger}}});
            }
            respond(request, 0, {{u"shortcuts"_s, QVariant::fromValue(answer)}});
            return true;
        }
        return false;
    }

    void activate(const QString &session, const QString &id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalGlobalShortcuts::Path, PortalGlobalShortcuts::Interface, u"Activated"_s);
        // The argument types form the signal's signature, so the timestamp must be a quint64 and
        // the empty options a QVariantMap.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << quint64(0) << QVariantMap();
        m_connection.send(signal);
    }

private:
    void respond(const QString &request, uint response, const QVariantMap &results)
    {
        // Sent from the request's own path, which ties the answer to the one call that was given
        // that path.
        QDBusMessage signal = QDBusMessage::createSignal(request, u"org.freedesktop.portal.Request"_s, u"Response"_s);
        signal << response << results;
        m_connection.send(signal);
    }

    QDBusConnection m_connection;
};

// Accepts whatever action name it is offered and keeps the names in order, so both a wrong action
// and a repeated one show up.
class Receiver : public QObject, public ActionResponder
{
public:
    void performAction(const QString &action, QObject *) override { received.append(action); }
    bool respondsToAction(const QString &) const override { return true; }
    QStringList received;
};

class PortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A separately named connection makes the fake a different peer on the bus from the
        // backend, which uses the default session connection.
        m_portalConnection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-portal"_s);
        portal = std::make_unique<FakePortal>(m_portalConnection);
        // The object is registered before the service name is claimed, so whoever sees the name
        // finds the portal behind it. SubPath also brings in calls made to session paths.
        ASSERT_TRUE(m_portalConnection.registerVirtualObject(PortalGlobalShortcuts::Path, portal.get(), QDBusConnection::SubPath));
        ASSERT_TRUE(m_portalConnection.registerService(PortalGlobalShortcuts::Service));
        backend = new PortalGlobalShortcuts(QDBusConnection::sessionBus());
        // The controller takes ownership; the raw backend pointer stays usable only until the
        // controller is reset.
        controller = std::make_unique<KTHotKeyController>(std::unique_ptr<GlobalShortcutBackend>(backend));
    }
    void TearDown() override
    {
        // The controller goes first, while the portal can still take calls from it. The fake is
        // deleted after its object is unregistered, so no message can reach a destroyed object.
        controller.reset();
        m_portalConnection.unregisterService(PortalGlobalShortcuts::Service);
        m_portalConnection.unregisterObject(PortalGlobalShortcuts::Path, QDBusConnection::UnregisterTree);
        portal.reset();
        QDBusConnection::disconnectFromBus(u"fake-portal"_s);
    }
    bool waitForBindings(int count)
    {
        // Requires both the fake's record and a session handle in the backend, since callers go on
        // to use both. Gives up with false after five seconds.
        return QTest::qWaitFor([&] { return portal->bindings.size() >= count && !backend->sessionHandle().isEmpty(); }, 5000);
    }
    std::shared_ptr<KTHotKeyAction> action(quint16 keyCode, quint32 modifiers, QObject *target, const QString &name)
    {
        auto hotKey = std::make_shared<KTHotKeyAction>(KTHotKeyCombo::hotKeyCombo(keyCode, modifiers));
        hotKey->setTarget(target);
        hotKey->setAction(name);
        return hotKey;
    }

    std::unique_ptr<FakePortal> portal;
    PortalGlobalShortcuts *backend = nullptr;
    std::unique_ptr<KTHotKeyController> controller;

private:
    // QDBusConnection has no default constructor; the empty name is a placeholder until SetUp
    // assigns the real connection.
    QDBusConnection m_portalConnection {QString()};
};

TEST_F(PortalTest, TheActiveSetIsBoundInOneSessionAndActivationsFire)
{
    Receiver receiver;
    const auto search = action(40, CarbonCommand | CarbonShift, &receiver, u"search:"_s);
    const auto reveal = action(122, CarbonCommand, &receiver, u"reveal:"_s);
    EXPECT_TRUE(controller->registerHotKeyAction(search)) << "true once the request is on its way";
    EXPECT_TRUE(controller->registerHotKeyAction(reveal));
    // Both registrations were made before the event loop ran, which is why one session and one
    // binding call are enough for the two of them.
    ASSERT_TRUE(waitForBindings(1));
    EXPECT_EQ(portal->createdSessions.size(), 1) << "changes made together become one session";
    ASSERT_EQ(portal->bindings.size(), 1);
    EXPECT_EQ(portal->bindings[0].first, portal->createdSessions[0]);
    // Ids are "ktHK-" plus the registration id, descriptions are the action names, and the order
    // is that of registration.
    EXPECT_EQ(portal->bindings[0].second,
        (QList<BoundShortcut> {{u"ktHK-%1"_s.arg(*search->hotKeyRegistrationID()), u"search:"_s, u"CTRL+SHIFT+k"_s},
            {u"ktHK-%1"_s.arg(*reveal->hotKeyRegistrationID()), u"reveal:"_s, u"CTRL+F1"_s}}));

    portal->activate(backend->sessionHandle(), u"ktHK-%1"_s.arg(*reveal->hotKeyRegistrationID()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.received == QStringList {u"reveal:"_s}; }, 5000));
    // The shortcut id is a valid one, so the foreign session path is the sole reason to ignore the
    // signal.
    portal->activate(u"/org/freedesktop/portal/desktop/session/other/1"_s, u"ktHK-%1"_s.arg(*search->hotKeyRegistrationID()));
    // The absence of an event cannot be waited for, so the signal gets a fixed time to arrive
    // before the list is checked.
    QTest::qWait(100);
    EXPECT_EQ(receiver.received, QStringList {u"reveal:"_s}) << "another session's activation is not ours";
}

TEST_F(PortalTest, ASetChangeBindsAnewInANewSession)
{
    Receiver receiver;
    const auto search = action(40, CarbonCommand, &receiver, u"search:"_s);
    controller->registerHotKeyAction(search);
    ASSERT_TRUE(waitForBindings(1));
    const QString first = backend->sessionHandle();
    controller->registerHotKeyAction(action(41, CarbonCommand, &receiver, u"other:"_s));
    // Waits for the handle to change as well as for the second binding, because the old handle
    // would make the checks below meaningless.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal->bindings.size() == 2 && backend->sessionHandle() != first; }, 5000));
    EXPECT_EQ(portal->closedSessions, QStringList {first});
    EXPECT_EQ(portal->bindings[1].second.size(), 2) << "the whole set";
    EXPECT_EQ(portal->bindings[1].first, backend->sessionHandle());
}

TEST_F(PortalTest, AnUnboundShortcutMakesItsActionInactiveAndItsPreferenceForgetIt)
{
    // A fresh random domain for each run keeps stored preferences from one run out of the next.
    platform::UserDefaults defaults(u"test.portal."_s + QUuid::createUuid().toString(QUuid::Id128));
    KTHotKeyPreference preference(u"SearchHotKey"_s, u"SearchHotKeyEnabled"_s, defaults, controller.get());
    Receiver receiver;
    preference.setHotKey(KTHotKeyCombo::hotKeyCombo(40, CarbonCommand));
    preference.registerHotKey(&receiver, u"search:"_s);
    ASSERT_TRUE(preference.registeredAction());
    // The registration id is known at once, but BindShortcuts needs the event loop; inserting the
    // id here therefore still comes in time.
    portal->leaveUnbound.insert(u"ktHK-%1"_s.arg(*preference.registeredAction()->hotKeyRegistrationID()));
    LogCollector log;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preference.registeredAction(); }, 5000));
    EXPECT_TRUE(controller->activeHotKeys().isEmpty());
    // The loss of the shortcut is reported exactly once.
    EXPECT_EQ(log.lines.size(), 1) << log.lines.join(u'\n').toStdString();
}

TEST_F(PortalTest, ThePortalsVersionTellsWhetherItOffersGlobalShortcuts)
{
    // The question blocks its thread, and the fake portal answers on the main thread: ask from another one.
    std::atomic<int> available = -1;
    // The initial -1 stands for "no answer yet", so the wait below ends on either 0 or 1.
    std::thread asker([&] { available = PortalGlobalShortcuts::isAvailable(QDBusConnection::sessionBus()) ? 1 : 0; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return available >= 0; }, 5000));
    // Joining before the wait would block the main thread, and the fake could then never answer
    // the question.
    asker.join();
    EXPECT_EQ(available, 1);
}

// Uses no fixture, so nothing owns the portal's service name on the private bus while this runs.
TEST(PortalAbsent, NoPortalIsNoGlobalShortcuts)
{
    EXPECT_FALSE(PortalGlobalShortcuts::isAvailable(QDBusConnection::sessionBus()));
    EXPECT_EQ(PortalGlobalShortcuts::preferredTrigger(122, ModifierControl | ModifierOption), u"ALT+LOGO+F1"_s);
    EXPECT_EQ(PortalGlobalShortcuts::preferredTrigger(36, 0), u"Return"_s);
    // A key without a trigger name gives an empty string, even though the modifier alone could be
    // named.
    EXPECT_EQ(PortalGlobalShortcuts::preferredTrigger(52, ModifierCommand), QString());
}

} // namespace
