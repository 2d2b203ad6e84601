// The seams of services this release lacks: the crash reporter made at process entry and the software updater
// stand in as null objects, and what depends on an address the build does not set is skipped.

#include <Vantrel/App/AppSettings.h>
#include <Vantrel/App/KTCrashReporter.h>
#include <Vantrel/App/SoftwareUpdater.h>

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace
{

class RecordingCrashReporter : public KTCrashReporter
{
public:
    explicit RecordingCrashReporter(QStringList &calls)
        : m_calls(calls)
    {
    }
    void setCompanyName(const QString &name) override { m_calls.append(u"company "_s + name); }
    void setHttpPostAddress(const QUrl &address) override { m_calls.append(u"address "_s + address.toString()); }
    void launchReporter() override { m_calls.append(u"launch"_s); }

private:
    QStringList &m_calls;
};

TEST(Seams, TheCrashReporterLearnsTheMakerButWithoutAnAddressIsNotStarted)
{
    ASSERT_EQ(AppSettings::url(AppSettings::CrashReportURLKey), std::nullopt) << "this build sets no report address";
    QStringList calls;
    KTCrashReporter::setFactory([&] { return std::make_unique<RecordingCrashReporter>(calls); });
    KTCrashReporter &reporter = KTCrashReporter::install();
    EXPECT_EQ(KTCrashReporter::installed(), &reporter);
    EXPECT_EQ(calls, QStringList {u"company Fenwary"_s});
    // Made once per process.
    EXPECT_EQ(&KTCrashReporter::install(), &reporter);
    EXPECT_EQ(calls.size(), 1);
    EXPECT_TRUE(KTCrashReporter::acknowledgements().isEmpty());
    KTCrashReporter::setFactory({});
}

TEST(Seams, TheUpdaterIsTheNullOneUntilAnotherIsInstalled)
{
    const std::unique_ptr<SoftwareUpdater> updater = SoftwareUpdater::make({});
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(updater->isNull());
    EXPECT_FALSE(updater->start());
    // A factory that fails still leaves an updater to ask.
    SoftwareUpdater::setFactory([](SoftwareUpdater::Callbacks) { return std::unique_ptr<SoftwareUpdater>(); });
    EXPECT_TRUE(SoftwareUpdater::make({})->isNull());
    SoftwareUpdater::setFactory({});
}

TEST(Seams, TheBuildSetsNoneOfItsWebAddresses)
{
    for (const QString &key : {AppSettings::CrashReportURLKey, AppSettings::UpdateFeedURLKey, AppSettings::WhatsNewURLKey, AppSettings::MorePuzzlesURLKey})
        EXPECT_EQ(AppSettings::url(key), std::nullopt) << key.toStdString();
}

} // namespace
