// The seams of services made at process entry: the crash reporter (always started, told the report address only
// when the build has one) and the software updater (a null object), and the addresses the build does not set.

#include <Vantrel/App/AppSettings.h>
#include <Vantrel/App/KTCrashReporter.h>
#include <Vantrel/App/SoftwareUpdater.h>

#include <KTFoundation/System/KTAcknowledgement.h>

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
    void announceCleanQuit() override { m_calls.append(u"clean quit"_s); }

private:
    QStringList &m_calls;
};

TEST(Seams, TheCrashReporterIsAlwaysStartedWithTheAddressOnlyWhenTheBuildHasOne)
{
    ASSERT_EQ(AppSettings::url(AppSettings::CrashReportURLKey), std::nullopt) << "this build sets no report address";
    QStringList calls;
    KTCrashReporter::setFactory([&] { return std::make_unique<RecordingCrashReporter>(calls); });
    KTCrashReporter &reporter = KTCrashReporter::install();
    EXPECT_EQ(KTCrashReporter::installed(), &reporter);
    EXPECT_EQ(calls, (QStringList {u"company Fenwary"_s, u"launch"_s}));
    // Made once per process.
    EXPECT_EQ(&KTCrashReporter::install(), &reporter);
    EXPECT_EQ(calls.size(), 2);
    const auto acknowledgements = KTCrashReporter::acknowledgements();
    ASSERT_EQ(acknowledgements.size(), 1);
    EXPECT_TRUE(acknowledgements.first()->headingText().contains(u"libdw"_s));
    EXPECT_TRUE(acknowledgements.first()->additionalHTML().contains(u"LGPL-3.0-or-later or GPL-2.0-or-later"_s));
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
