// Values carried over D-Bus: the conversions both ways as tables, checked through real marshalling (a message
// written and read back), so each value meets D-Bus with the signature it is meant to have.

#include "SessionBus.h"

#include <KTFoundation/Scripting/KTAsynchronousScriptCommand.h>
#include <KTFoundation/Scripting/KTScriptValue.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QTest>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace
{

// Sends values between two connections of one session bus and compares what arrives with what was
// meant. One table starts from ordinary values and checks the wire signature and the value read
// back; the other starts from raw D-Bus arguments and also checks which signature is reported as
// unsupported. The later tests export a command on the receiving connection, call it from the
// sending one and decide themselves when it answers. They all share the BusLoop that bus() creates
// on first use, after this constant has been initialised. Both ends live in the test's thread, so
// nothing arrives unless a wait runs the event loop.
const bool s_onPrivateBus = vantrel::test::runOnPrivateSessionBus(vantrel::test::SessionBusServices::BusOnly);

// A value as a receiver sees it: sent as a signal's argument on one connection of the private bus and received
// on another, so it is really marshalled and demarshalled.
class BusLoop : public QObject
{
    Q_OBJECT
public:
    // The two names must differ: connectToBus() hands back the existing connection when a name is
    // already taken, and the value would then not travel between two peers.
    BusLoop()
        : m_sender(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"script-value-sender"_s))
        , m_receiver(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"script-value-receiver"_s))
    {
        // The empty service name accepts a signal from any sender, while path, interface and
        // member must match those that echo() uses. A slot taking a QDBusMessage receives the
        // whole message whatever the signature of its arguments.
        m_receiver.connect(QString(), u"/test"_s, u"org.example.Test"_s, u"Value"_s, this, SLOT(deliver(QDBusMessage)));
    }
    // Disconnecting by name only gives up the name; each connection closes once the last
    // QDBusConnection referring to it, here the members, is gone.
    ~BusLoop() override
    {
        QDBusConnection::disconnectFromBus(u"script-value-sender"_s);
        QDBusConnection::disconnectFromBus(u"script-value-receiver"_s);
    }

    QDBusConnection &sender() { return m_sender; }
    QDBusConnection &receiver() { return m_receiver; }

    /** The message as received; its first argument is the value. */
    QDBusMessage echo(const QVariant &argument)
    {
        // Without the reset, the message kept from an earlier call would satisfy the wait below at
        // once.
        m_received.reset();
        QDBusMessage message = QDBusMessage::createSignal(u"/test"_s, u"org.example.Test"_s, u"Value"_s);
        message << argument;
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and so can't be
        // used in a function that returns one.
        EXPECT_TRUE(m_sender.send(message));
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_received.has_value(); }, 5000));
        // After a time-out this is an empty message, whose signature is empty and whose
        // arguments().value(0) is an invalid QVariant, so callers fail on their comparisons
        // without reading out of range.
        return m_received.value_or(QDBusMessage());
    }

private Q_SLOTS:
    void deliver(const QDBusMessage &message) { m_received = message; }

private:
    QDBusConnection m_sender;
    QDBusConnection m_receiver;
    // Empty from the reset in echo() until deliver() runs, which is the condition echo() waits on.
    std::optional<QDBusMessage> m_received;
};

BusLoop &bus()
{
    // Never deleted, so its destructor does not run during static destruction, when the
    // application object may already be gone.
    static BusLoop *loop = new BusLoop;
    return *loop;
}

// The value read back may have another type than the one sent: an unsigned 7 travels as "i" and
// returns as a qint32 7.
struct ToDBusCase
{
    const char *name;
    QVariant value;
    const char *signature;
    QVariant readBack;
};

class ValueToDBus : public ::testing::TestWithParam<ToDBusCase>
{
};

TEST_P(ValueToDBus, CarriesTheSignatureAndComesBack)
{
    const ToDBusCase &c = GetParam();
    const QDBusMessage received = bus().echo(ktDBusValueFromValue(c.value));
    EXPECT_EQ(received.signature(), QString::fromLatin1(c.signature));
    const std::optional<QVariant> back = ktValueFromDBusValue(received.arguments().value(0));
    // ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.readBack) << back->typeName();
    // QVariant compares numbers across types, so a quint32 7 equals a qint32 7; only the type id
    // shows that the width or signedness has changed.
    EXPECT_EQ(back->typeId(), c.readBack.typeId()) << back->typeName();
}

// Mixes a string, an inner list and an inner record, so the way back has to unpack containers at
// each level to equal plain QVariantList and QVariantMap values.
const QVariantList nested {u"one"_s, QVariantList {2, 3.5}, QVariantMap {{u"k"_s, true}}};

// A qint64 keeps its 64 bits even when small, so 3 is sent as "x" and not as "i", and 1 << 63
// needs the unsigned "t". The byte array is given its length because its first byte is zero, where
// a constructor without a length would stop. In the URL the space becomes %20 and "é" becomes its
// two UTF-8 bytes, %C3%A9. The lambda supplies the test names, which must be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Values, ValueToDBus,
    ::testing::Values(ToDBusCase {"String", u"text"_s, "s", u"text"_s}, ToDBusCase {"Int32", QVariant(qint32(-7)), "i", QVariant(qint32(-7))},
        ToDBusCase {"UInt32AsInt32", QVariant(quint32(7)), "i", QVariant(qint32(7))}, ToDBusCase {"Double", QVariant(2.5), "d", QVariant(2.5)},
        ToDBusCase {"Float", QVariant(1.5f), "d", QVariant(1.5)}, ToDBusCase {"Boolean", QVariant(true), "b", QVariant(true)},
        ToDBusCase {"ThreeAs64Bits", QVariant(qint64(3)), "x", QVariant(qint64(3))},
        ToDBusCase {"Beyond32Bits", QVariant(qint64(1) << 40), "x", QVariant(qint64(1) << 40)},
        ToDBusCase {"Unsigned64Bits", QVariant(quint64(1) << 63), "t", QVariant(quint64(1) << 63)},
        ToDBusCase {"Data", QVariant(QByteArray("\x00\xff", 2)), "ay", QVariant(QByteArray("\x00\xff", 2))},
        ToDBusCase {"FileURLFullyEncoded", QVariant(QUrl::fromLocalFile(u"/tmp/a b/é.txt"_s)), "s", QVariant(u"file:///tmp/a%20b/%C3%A9.txt"_s)},
        ToDBusCase {"OtherValueAsItsDescription", QVariant(QDate(2024, 2, 29)), "s", QVariant(u"2024-02-29"_s)},
        ToDBusCase {"EmptyList", QVariant(QVariantList {}), "av", QVariant(QVariantList {})},
        ToDBusCase {
            "NestedListsAndRecords", QVariant(nested), "av", QVariant(QVariantList {u"one"_s, QVariantList {qint32(2), 3.5}, QVariantMap {{u"k"_s, true}}})},
        ToDBusCase {"RecordWithLongKeys", QVariant(QVariantMap {{u"three"_s, 3}, {u"ab"_s, u"x"_s}}), "a{sv}",
            QVariant(QVariantMap {{u"three"_s, qint32(3)}, {u"ab"_s, u"x"_s}})}),
    [](const auto &info) { return std::string(info.param.name); });

// The argument is sent as it stands, without ktDBusValueFromValue(). Value and unsupported
// signature are independent: a record can lose one entry, still give a value and also report "o"
// for the object path it dropped.
struct FromDBusCase
{
    const char *name;
    QVariant argument;
    std::optional<QVariant> value;
    std::optional<QString> unsupported;
};

class DBusToValue : public ::testing::TestWithParam<FromDBusCase>
{
};

TEST_P(DBusToValue, ConvertsOrNamesWhatItCannot)
{
    const FromDBusCase &c = GetParam();
    std::optional<QString> unsupported;
    // The second argument receives the signature of what could not be converted. It has to stay
    // unset when everything converts, since those rows expect nullopt.
    const std::optional<QVariant> value = ktValueFromDBusValue(bus().echo(c.argument).arguments().value(0), &unsupported);
    EXPECT_EQ(value, c.value);
    // Two empty optionals are equal, so rows that expect no value pass the comparison above and
    // have no type to compare here.
    if (value && c.value) {
        EXPECT_EQ(value->typeId(), c.value->typeId()) << value->typeName();
    }
    EXPECT_EQ(unsupported, c.unsupported);
}

// Builds the structure by hand, element by element between the begin and end calls; the int and
// the string give it the signature "(is)".
QVariant structure()
{
    QDBusArgument argument;
    argument.beginStructure();
    argument << 1 << u"two"_s;
    argument.endStructure();
    return QVariant::fromValue(argument);
}

// A map of plain strings, "a{ss}". A QVariantMap would not do here, because it is sent as "a{sv}",
// which is a convertible type.
QVariant stringMap()
{
    QDBusArgument argument;
    // Key and value types are given up front because they form part of the array's signature,
    // which has to be known before an entry is written.
    argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    argument.beginMapEntry();
    argument << u"k"_s << u"v"_s;
    argument.endMapEntry();
    argument.endMap();
    return QVariant::fromValue(argument);
}

// One entry that converts and one that doesn't: the record comes back as {ok: 5}, with "o"
// reported.
const QVariantMap withPath {{u"ok"_s, 5}, {u"path"_s, QVariant::fromValue(QDBusObjectPath(u"/a"_s))}};

// Integers of 16 and 32 bits all come back as qint32, and 64-bit ones keep their width and sign.
// Dropping an element moves the later ones up: [1, path, "s"] becomes [1, "s"]. An empty list
// stays an empty list, but a record whose only entry is unsupported gives no value at all.
INSTANTIATE_TEST_SUITE_P(Signatures, DBusToValue,
    ::testing::Values(FromDBusCase {"Boolean", QVariant(false), QVariant(false), std::nullopt},
        FromDBusCase {"Double", QVariant(0.25), QVariant(0.25), std::nullopt}, FromDBusCase {"UInt32", QVariant(quint32(9)), QVariant(qint32(9)), std::nullopt},
        FromDBusCase {"Int16", QVariant::fromValue(short(-3)), QVariant(qint32(-3)), std::nullopt},
        FromDBusCase {"UInt16", QVariant::fromValue(ushort(3)), QVariant(qint32(3)), std::nullopt},
        FromDBusCase {"Int64", QVariant(qint64(-5000000000)), QVariant(qint64(-5000000000)), std::nullopt},
        FromDBusCase {"UInt64", QVariant(quint64(5000000000)), QVariant(quint64(5000000000)), std::nullopt},
        FromDBusCase {"String", QVariant(u"ü"_s), QVariant(u"ü"_s), std::nullopt},
        FromDBusCase {"Bytes", QVariant(QByteArray("ab")), QVariant(QByteArray("ab")), std::nullopt},
        FromDBusCase {"RecordSkipsWhatConvertsToNothing", QVariant(withPath), QVariant(QVariantMap {{u"ok"_s, qint32(5)}}), u"o"_s},
        FromDBusCase {"RecordOfNothingIsNothing", QVariant(QVariantMap {{u"p"_s, QVariant::fromValue(QDBusSignature(u"s"_s))}}), std::nullopt, u"g"_s},
        FromDBusCase {"ListDropsNothings", QVariant(QVariantList {1, QVariant::fromValue(QDBusObjectPath(u"/x"_s)), u"s"_s}),
            QVariant(QVariantList {qint32(1), u"s"_s}), u"o"_s},
        FromDBusCase {"EmptyListIsAnEmptyList", QVariant(QVariantList {}), QVariant(QVariantList {}), std::nullopt},
        FromDBusCase {"ObjectPath", QVariant::fromValue(QDBusObjectPath(u"/a"_s)), std::nullopt, u"o"_s},
        FromDBusCase {"Signature", QVariant::fromValue(QDBusSignature(u"i"_s)), std::nullopt, u"g"_s},
        FromDBusCase {"Structure", structure(), std::nullopt, u"(is)"_s}, FromDBusCase {"StringToStringMap", stringMap(), std::nullopt, u"a{ss}"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ScriptValue, FileValues)
{
    EXPECT_EQ(ktDBusValueWithFilePath(u"/tmp/x y"_s), QVariant(u"file:///tmp/x%20y"_s));
    QTemporaryDir folder;
    const QString path = folder.filePath(u"file.txt"_s);
    QFile file(path);
    // The file has to exist: the last check shows that a path with nothing behind it gives no
    // bookmark. QTemporaryDir removes the folder with its contents when the test ends.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::optional<QVariant> bookmark = ktDBusValueWithBookmarkDataForFile(path);
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(bookmark->typeId(), QMetaType::QByteArray);
    EXPECT_FALSE(bookmark->toByteArray().isEmpty());
    EXPECT_FALSE(ktDBusValueWithBookmarkDataForFile(folder.filePath(u"missing"_s)));
}

// ---- Commands that answer later ------------------------------------------------------------------------------

// Answers Echo with its argument, but only when the test calls the completion it kept.
class EchoCommand : public KTAsynchronousScriptCommand
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.Command")
public:
    // Empty until Echo is called, and also after a call whose argument could not be converted.
    std::optional<QVariant> argument;
    // Kept after the slot has returned; the caller goes on waiting until a test invokes it.
    Completion completion;
    // Tells a waiting test that the call has arrived, that its argument was converted and that the
    // completion is ready for use.
    bool hookRan = false;

public Q_SLOTS:
    // Q_SCRIPTABLE is what makes the slot visible under ExportScriptableSlots. Taking a
    // QDBusVariant lets one signature, "v", carry an argument of any type. The empty return value
    // is not what the caller gets: the tests see either the completion's value or an error.
    Q_SCRIPTABLE QDBusVariant Echo(const QDBusVariant &value)
    {
        argument = scriptingValue(value.variant());
        // Leaving here keeps the hook from running. The caller still gets an error reply, as the
        // last test checks.
        if (!argument)
            return {};
        performDefaultImplementation();
        return {};
    }

protected:
    // Only stores the completion. Not calling it here is what holds the reply back.
    void internalPerformDefaultImplementation(Completion done) override
    {
        hookRan = true;
        completion = std::move(done);
    }
};

class AsynchronousCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        command = new EchoCommand;
        // A failed ASSERT in SetUp() keeps the test body from running, so no test calls a path
        // that was never registered.
        ASSERT_TRUE(bus().receiver().registerObject(u"/command"_s, command, QDBusConnection::ExportScriptableSlots));
    }
    void TearDown() override
    {
        bus().receiver().unregisterObject(u"/command"_s);
        // Does nothing if the test has already deleted the command, because the QPointer is null
        // by then.
        delete command;
    }
    // Addresses the receiver by its unique connection name, so no service name has to be
    // registered. The call must be asynchronous: the slot runs in this same thread, and a blocking
    // call would keep it from running until the time-out.
    QDBusPendingCall call(const QVariant &value, int timeout = 5000)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(bus().receiver().baseService(), u"/command"_s, u"org.example.Command"_s, u"Echo"_s);
        message << QVariant::fromValue(QDBusVariant(value));
        return bus().sender().asyncCall(message, timeout);
    }
    // Waits up to 10 seconds, longer than the 5-second default of call(), so that a call without
    // an answer ends in its own time-out error before this wait gives up.
    static bool finishes(QDBusPendingCall &pending)
    {
        return QTest::qWaitFor([&] { return pending.isFinished(); }, 10000);
    }

    QPointer<EchoCommand> command;
};

TEST_F(AsynchronousCommandTest, TheReplyWaitsForTheCompletion)
{
    QDBusPendingCall pending = call(QVariantList {1, u"two"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return command->hookRan; }, 5000));
    EXPECT_EQ(command->argument, QVariant(QVariantList {qint32(1), u"two"_s}));
    // Runs the event loop for a moment, so that a reply sent too early would have time to arrive
    // and be noticed.
    QTest::qWait(50);
    EXPECT_FALSE(pending.isFinished()) << "no answer before the completion";
    // 1 << 40 does not fit in 32 bits, so the check below also shows that the reply keeps the full
    // width.
    command->completion(QVariant(qint64(1) << 40));
    ASSERT_TRUE(finishes(pending));
    ASSERT_FALSE(pending.isError()) << pending.error().message().toStdString();
    EXPECT_EQ(ktValueFromDBusValue(pending.reply().arguments().value(0)), QVariant(qint64(1) << 40));
}

TEST_F(AsynchronousCommandTest, TheCompletionMayComeFromAWorkerThreadAndWithoutAValue)
{
    QDBusPendingCall pending = call(u"x"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return command->hookRan; }, 5000));
    // The lambda captures a copy of the completion. join() blocks the main thread, so the
    // completion must return without needing this thread's event loop.
    std::thread worker([done = command->completion] { done(std::nullopt); });
    worker.join();
    ASSERT_TRUE(finishes(pending));
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    EXPECT_TRUE(pending.reply().arguments().isEmpty()) << "none gives an empty reply";
}

TEST_F(AsynchronousCommandTest, ACommandGoneBeforeItsCompletionSendsNothing)
{
    // No reply will ever come, so the short time-out of 300 ms is what ends the call.
    QDBusPendingCall pending = call(u"x"_s, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return command->hookRan; }, 5000));
    // Copied first, because the member is destroyed together with the command.
    const EchoCommand::Completion completion = command->completion;
    bus().receiver().unregisterObject(u"/command"_s);
    delete command;
    // The copy outlives its command, so calling it must neither reach the deleted object nor send
    // a reply.
    completion(QVariant(u"late"_s));
    ASSERT_TRUE(finishes(pending));
    EXPECT_TRUE(pending.isError());
    EXPECT_EQ(pending.error().type(), QDBusError::NoReply) << "the caller's time-out ended its wait";
}

TEST_F(AsynchronousCommandTest, AnUnsupportedArgumentAnswersInvalidArgs)
{
    // The object path is wrapped in a variant, so it gets as far as Echo and fails in
    // scriptingValue(); the error message names its signature, "o".
    QDBusPendingCall pending = call(QVariant::fromValue(QDBusObjectPath(u"/some/object"_s)));
    ASSERT_TRUE(finishes(pending));
    ASSERT_TRUE(pending.isError());
    EXPECT_EQ(pending.error().name(), u"org.freedesktop.DBus.Error.InvalidArgs"_s);
    EXPECT_EQ(pending.error().message(), u"Unsupported parameter type: ‘o’"_s);
    EXPECT_FALSE(command->hookRan);
}

} // namespace

#include "KTScriptValueTest.moc"
