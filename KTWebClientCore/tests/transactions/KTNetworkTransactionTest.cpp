#include <KTWebClientCore/Transactions/KTNetworkTransaction.h>

#include <KTFoundation/Errors/KTErrorUtilities.h>
#include <KTFoundation/Errors/KTException.h>
#include <KTFoundation/HTTP/KTHTTPRequest.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{

/** Records what a transaction tells, as "enter A", "exit A" and "completed". */
class RecordingDelegate : public KTNetworkTransactionDelegate
{
public:
    QStringList events;
    void networkTransactionWillExitState(const std::shared_ptr<KTNetworkTransaction> &, const std::shared_ptr<KTNetworkTransactionState> &state) override
    {
        events.append(u"exit "_s + state->stateIdentifier());
    }
    void networkTransactionWillEnterState(const std::shared_ptr<KTNetworkTransaction> &, const std::shared_ptr<KTNetworkTransactionState> &state) override
    {
        events.append(u"enter "_s + state->stateIdentifier());
    }
    void networkTransactionCompleted(const std::shared_ptr<KTNetworkTransaction> &) override { events.append(u"completed"_s); }
};

/** Runs a state by calling the test's function with the transaction and the state's identifier. */
class FunctionProvider : public KTNetworkTransactionStateLogicProvider
{
public:
    std::function<void(const std::shared_ptr<KTNetworkTransaction> &, const QString &)> run;
    void runStateLogicForTransaction(const std::shared_ptr<KTNetworkTransaction> &transaction, const std::shared_ptr<KTNetworkTransactionState> &state) override
    {
        if (run)
            run(transaction, state->stateIdentifier());
    }
};

struct Fixture
{
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<FunctionProvider> provider = std::make_shared<FunctionProvider>();
    std::shared_ptr<KTNetworkTransaction> transaction = KTNetworkTransaction::make();

    explicit Fixture(const QStringList &identifiers)
    {
        for (const QString &identifier : identifiers)
            transaction->addTransactionState(KTNetworkTransactionState::transactionWithStateIdentifier(identifier, provider));
    }
};

} // namespace

TEST(KTNetworkTransaction, Runs)
{
    struct Case
    {
        const char *name;
        QStringList states;
        std::function<void(const std::shared_ptr<KTNetworkTransaction> &, const QString &)> logic;
        QStringList events;
        bool completed;
        bool cancelled;
        QString active;
    };
    const Case cases[] = {
        {"no states", {}, nullptr, {u"completed"_s}, true, false, QString()},
        {"A then B", {u"A"_s, u"B"_s}, [](const auto &transaction, const QString &) { transaction->continueTransaction(); },
            {u"enter A"_s, u"exit A"_s, u"enter B"_s, u"exit B"_s, u"completed"_s}, true, false, u"B"_s},
        {"cancel during B", {u"A"_s, u"B"_s},
            [](const auto &transaction, const QString &identifier) {
                if (identifier == u"B"_s)
                    transaction->cancelTransaction();
                else
                    transaction->continueTransaction();
            },
            {u"enter A"_s, u"exit A"_s, u"enter B"_s, u"exit B"_s, u"completed"_s}, true, true, u"B"_s},
        {"jump by identifier", {u"A"_s, u"B"_s, u"C"_s},
            [](const auto &transaction, const QString &identifier) {
                if (identifier == u"A"_s)
                    transaction->continueTransactionAtStateWithIdentifier(u"C"_s);
                else
                    transaction->endTransaction();
            },
            {u"enter A"_s, u"exit A"_s, u"enter C"_s, u"exit C"_s, u"completed"_s}, true, false, u"C"_s},
        {"a state that waits", {u"A"_s}, nullptr, {u"enter A"_s}, false, false, u"A"_s},
    };
    for (const Case &c : cases) {
        Fixture fixture(c.states);
        fixture.provider->run = c.logic;
        fixture.transaction->startTransactionWithDelegate(fixture.delegate);
        EXPECT_EQ(fixture.delegate->events, c.events) << c.name;
        EXPECT_EQ(fixture.transaction->transactionCompleted(), c.completed) << c.name;
        EXPECT_EQ(fixture.transaction->transactionError().has_value() && ktIsUserCancelledError(*fixture.transaction->transactionError()), c.cancelled)
            << c.name;
        EXPECT_EQ(fixture.transaction->activeStateIdentifier().value_or(QString()), c.active) << c.name;
    }
}

TEST(KTNetworkTransaction, AfterCompletion)
{
    Fixture fixture({u"A"_s});
    fixture.provider->run = [](const auto &transaction, const QString &) { transaction->endTransaction(); };
    fixture.transaction->startTransactionWithDelegate(fixture.delegate);
    ASSERT_TRUE(fixture.transaction->transactionCompleted());
    const QStringList before = fixture.delegate->events;

    fixture.transaction->continueTransaction();
    fixture.transaction->continueTransactionAtStateWithIdentifier(u"A"_s);
    fixture.transaction->cancelTransaction();
    EXPECT_EQ(fixture.delegate->events, before) << "nothing runs and nothing is told";
    EXPECT_FALSE(fixture.transaction->transactionError()) << "a late cancel keeps the outcome";
    fixture.transaction->endTransactionWithError(KTNetworkingError::authenticationError());
    EXPECT_EQ(fixture.delegate->events, before);
    EXPECT_TRUE(fixture.transaction->transactionError()) << "an explicit end still records its error";
}

TEST(KTNetworkTransaction, UnknownIdentifierAndBareStates)
{
    Fixture fixture({u"A"_s});
    try {
        fixture.transaction->continueTransactionAtStateWithIdentifier(u"Z"_s);
        ADD_FAILURE() << "no exception";
    } catch (const KTException &exception) {
        EXPECT_EQ(exception.name(), u"Application Logic Error"_s);
        EXPECT_EQ(exception.reason(), u"continueTransactionAtStateWithIdentifier called with state identifier not matching current list of transactions"_s);
    }
    EXPECT_TRUE(fixture.delegate->events.isEmpty());

    // A bare state is its own provider and does nothing: the transaction waits until continued from outside.
    const auto bare = std::make_shared<KTNetworkTransactionState>();
    EXPECT_EQ(bare->stateIdentifier(), QString());
    EXPECT_EQ(bare->logicProvider(), bare);
    EXPECT_TRUE(bare->description().startsWith(u"State  (0x"_s));
    const auto transaction = KTNetworkTransaction::make();
    const auto delegate = std::make_shared<RecordingDelegate>();
    transaction->addTransactionState(bare);
    transaction->startTransactionWithDelegate(delegate);
    EXPECT_EQ(delegate->events, QStringList {u"enter "_s});
    EXPECT_FALSE(transaction->transactionCompleted());
    transaction->continueTransaction();
    EXPECT_TRUE(transaction->transactionCompleted());

    // A provider that is gone runs nothing.
    auto provider = std::make_shared<FunctionProvider>();
    const auto orphan = KTNetworkTransactionState::transactionWithStateIdentifier(u"O"_s, provider);
    provider.reset();
    EXPECT_EQ(orphan->logicProvider(), nullptr);
}

TEST(KTNetworkTransaction, ContinuesFromARequestCompletion)
{
    vantrel::test::LoopbackHTTPServer server;
    server.setResponse("GET", "/step", vantrel::test::ScriptedResponse::text(200, "ok"));
    Fixture fixture({u"fetch"_s, u"fetch"_s});
    std::shared_ptr<KTHTTPRequest> request;
    int runs = 0;
    fixture.provider->run = [&](const std::shared_ptr<KTNetworkTransaction> &transaction, const QString &) {
        ++runs;
        request = KTHTTPRequest::requestWithURL(server.url(u"/step"_s));
        std::weak_ptr<KTNetworkTransaction> weak = transaction;
        const int run = runs;
        request->send([weak, run] {
            const auto strong = weak.lock();
            if (!strong)
                return;
            // The second step names a state that does not exist: the main queue running this completion
            // catches the exception, and the transaction stays in its state.
            if (run == 1)
                strong->continueTransaction();
            else
                strong->continueTransactionAtStateWithIdentifier(u"missing"_s);
        });
    };
    fixture.transaction->startTransactionWithDelegate(fixture.delegate);
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return server.requests().size() == 2 && request && request->status() == KTHTTPRequestStatus::finished; }));
    vantrel::test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(fixture.delegate->events, (QStringList {u"enter fetch"_s, u"exit fetch"_s, u"enter fetch"_s}));
    EXPECT_FALSE(fixture.transaction->transactionCompleted());
}
