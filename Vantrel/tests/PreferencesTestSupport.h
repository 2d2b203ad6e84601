#pragma once

// What the settings window's tests share: a library of their own with a source list, a settings controller of
// their own over it, the user defaults they touch put back, and a cloud backend whose answers they choose.

#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Cloud/VTCloudCoordinatorBackend.h>
#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <Gridscape/Preferences/StoredColorDefaults.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QCoreApplication>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::test
{

/** Runs what is queued: background work, the main queue and posted events (future continuations among them). */
inline void settlePreferences()
{
    platform::WorkerPool::shared().waitForAll();
    for (int i = 0; i < 3; ++i) {
        platform::MainQueue::drain();
        QCoreApplication::processEvents();
    }
}

inline QVariantMap sourceDictionary(const QString &name, const QString &identifier, const QStringList &children = {})
{
    using namespace Qt::StringLiterals;
    QVariantMap dictionary {
        {kPuzzleSourceNameKey, name},
        {kPuzzleSourceUniqueIdentifer, identifier},
        {kPuzzleSourceURLKey, QString(u"https://example.com/"_s + identifier + u"/%y%m%d.puz"_s)},
        {kPuzzleSourceAvailableDaysKey, qint64(127)},
    };
    if (!children.isEmpty())
        dictionary.insert(kPuzzleSourceChildIdentifiersKey, children);
    return dictionary;
}

/** The user defaults every settings test may write, removed before and after each test. */
inline const QStringList &touchedDefaults()
{
    using namespace Qt::StringLiterals;
    static const QStringList keys {u"LoadLastSaved"_s, u"AutoIncorrect"_s, u"AfterGoToNewWord"_s, u"AdvanceWordAfterCompletingWord"_s, u"PauseOnDirection"_s,
        u"SkipAfterEntering"_s, u"SkipToNext"_s, u"AutoStartTimer"_s, u"AutoShowPuzzleNotes"_s, u"ClueListLocation"_s, u"PuzzleAutoOpenBehavior"_s,
        u"ShowPuzzleCompletionMessage"_s, u"CloseWindowAfterSolving"_s, u"SpacebarSwitchesDirection"_s, u"PuzzleFolder"_s, u"SelectedPreferencePaneKey"_s,
        u"DisplayWelcomeDialog"_s, u"DisplayOpenDialog"_s, u"CellState"_s, u"PuzzleSources"_s, u"CloudKitSyncingEnabled"_s, u"KTUserInterfaceAppearanceStyle"_s,
        u"CloudSyncServerAddress"_s, u"CloudSyncUserName"_s};
    return keys;
}

/** A cloud service whose account state the test sets; an answer may be held back until release(). */
class FakeCloudBackend : public VTCloudCoordinatorBackend
{
public:
    VTCloudCoordinator::AccountAvailability availability = VTCloudCoordinator::AccountAvailability::available;
    bool holdAnswers = false;
    int questions = 0;

    std::shared_ptr<VTCloudCoordinator> makeCoordinator(const std::shared_ptr<PuzzleArchive> &) override { return nullptr; }
    QFuture<VTCloudCoordinator::AccountAvailability> accountAvailability() override
    {
        ++questions;
        if (!holdAnswers)
            return QtFuture::makeReadyFuture(availability);
        auto promise = std::make_shared<QPromise<VTCloudCoordinator::AccountAvailability>>();
        promise->start();
        m_held.push_back(promise);
        return promise->future();
    }
    /** Answers every held question with the current availability. */
    void release()
    {
        for (const auto &promise : m_held) {
            promise->addResult(availability);
            promise->finish();
        }
        m_held.clear();
    }

private:
    std::vector<std::shared_ptr<QPromise<VTCloudCoordinator::AccountAvailability>>> m_held;
};

/**
 * A settings controller of the test's own over an aggregator of the test's own (library in a temporary folder),
 * its window loaded; the defaults it touches are cleared before and after.
 */
class PreferencesFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        installGridscapeServices();
        platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_library.isValid());
        clearDefaults();
        aggregator = PuzzleAggregator::make(configuration(), QUrl::fromLocalFile(m_library.filePath(QStringLiteral("Puzzles"))));
        controller = new PreferenceWindowController();
        controller->setPuzzleAggregator(aggregator);
        ASSERT_NE(controller->window(), nullptr);
    }

    void TearDown() override
    {
        delete controller;
        VTCloudCoordinator::installBackend(nullptr);
        settlePreferences();
        PuzzleArchive::setShared(nullptr);
        aggregator.reset();
        clearDefaults();
    }

    /** The source list the aggregator starts with: the shipped sources. */
    virtual QVariantList configuration() const { return PuzzleAggregator::defaultPuzzleSourceDicts(); }

    static void clearDefaults()
    {
        for (const QString &key : touchedDefaults())
            platform::UserDefaults::standard().removeObject(key);
    }

    const PreferencesOutlets &outlets() const { return controller->outlets(); }
    QString libraryPath() const { return m_library.filePath(QStringLiteral("Puzzles")); }

    std::shared_ptr<PuzzleAggregator> aggregator;
    PreferenceWindowController *controller = nullptr;

private:
    QTemporaryDir m_library;
};

} // namespace vantrel::test
