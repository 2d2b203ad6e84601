/*
 * Checks small system-facing helpers: release flags, the readable system version, framework and
 * application paths, acknowledgements and the cloud connection. The release flags and the cloud
 * containers each go through a replaceable function set by a static call, so whatever a test
 * installs must be cleared again before another test relies on the default. The version text is
 * read from a file written to a temporary directory, which keeps that result independent of the
 * machine.
 */
#include <KTFoundation/System/KTAcknowledgement.h>
#include <KTFoundation/System/KTCloudConnection.h>
#include <KTFoundation/System/KTFoundationBundle.h>
#include <KTFoundation/System/KTSystemInformation.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

using namespace Qt::StringLiterals;

namespace
{

struct ReleaseCase
{
    const char *name;
    int major;
    int minor;
    int patch;
    bool sonoma;
    bool ventura;
    bool bigSur;
    bool catalina;
};

class KTSystemReleaseTest : public testing::TestWithParam<ReleaseCase>
{
protected:
    // The installed lambda captures locals of the test body by reference. Clearing it here, even
    // after a failed expectation, keeps a later flag query from calling it once those locals are
    // gone.
    void TearDown() override { KTSystemInformation::setReleaseTest({}); }
};

} // namespace

TEST_P(KTSystemReleaseTest, FlagsFollowTheReleaseAndAreAskedOnce)
{
    const ReleaseCase &c = GetParam();
    std::vector<std::tuple<int, int, int>> asked;
    // Records each question and answers it by comparing tuples from left to right: for 10.15.7, a
    // question about 10.15.0 gets true because 7 >= 0, and one about 11.0.0 gets false because 10
    // < 11. When the cases share a process, setting a test must also drop cached flags, since 14.2
    // and 12.6 expect different answers.
    KTSystemInformation::setReleaseTest([&](int major, int minor, int patch) {
        asked.emplace_back(major, minor, patch);
        return std::tie(c.major, c.minor, c.patch) >= std::tie(major, minor, patch);
    });
    // The newest release has to be asked first: its yes settles the three older flags, which is
    // what the count of 1 below depends on.
    EXPECT_EQ(KTSystemInformation::isSonomaOrGreater(), c.sonoma);
    EXPECT_EQ(KTSystemInformation::isVenturaOrGreater(), c.ventura);
    EXPECT_EQ(KTSystemInformation::isBigSurOrGreater(), c.bigSur);
    EXPECT_EQ(KTSystemInformation::isCatalinaOrGreater(), c.catalina);
    const size_t first = asked.size();
    EXPECT_EQ(KTSystemInformation::isCatalinaOrGreater(), c.catalina);
    EXPECT_EQ(asked.size(), first) << "cached after the first use";
    if (c.sonoma) {
        EXPECT_EQ(first, 1u) << "a newer release implies the older ones";
    }
}

// The last argument names each case. Test names may hold only letters, digits and underscores,
// hence Release14_2 for 14.2.
INSTANTIATE_TEST_SUITE_P(Releases, KTSystemReleaseTest,
    testing::Values(ReleaseCase {"Release14_2", 14, 2, 0, true, true, true, true}, ReleaseCase {"Release12_6", 12, 6, 0, false, false, true, true},
        ReleaseCase {"Release10_15_7", 10, 15, 7, false, false, false, true}, ReleaseCase {"Release10_14", 10, 14, 0, false, false, false, false}),
    [](const testing::TestParamInfo<ReleaseCase> &info) { return std::string(info.param.name); });

TEST(KTSystemInformationTest, VersionFromOsRelease)
{
    KTSystemInformation::setReleaseTest({});
    EXPECT_TRUE(KTSystemInformation::isSonomaOrGreater()) << "the platform layer offers the newest behaviour";
    EXPECT_EQ(KTSystemInformation::platformIdentifier(), u"Linux"_s);
    EXPECT_FALSE(KTSystemInformation::kernelRelease().isEmpty());

    QTemporaryDir dir;
    const QString path = dir.path() + u"/os-release"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n");
    // Closing flushes the buffered text, so the reader below finds the whole file.
    file.close();
    EXPECT_EQ(KTSystemInformation::userFriendlySystemVersion(path), u"12 (bookworm)"_s);
    EXPECT_FALSE(KTSystemInformation::userFriendlySystemVersion(dir.path() + u"/missing"_s));
}

TEST(KTFoundationBundleTest, SupportingCodeAndHostApplication)
{
    // The path is composed from the text alone: the framework under /nonexistent still gets one,
    // while the .app path gets none.
    EXPECT_EQ(ktPathForSupportingCodeFolder(u"/Library/Frameworks/Kit.framework"_s), u"/Library/Frameworks/Kit.framework/Versions/Current/SupportingCode"_s);
    EXPECT_FALSE(ktPathForSupportingCodeFolder(u"/Applications/Example.app"_s));
    EXPECT_FALSE(ktPathForSupportingCodeWithName(u"/Applications/Example.app"_s, u"tool"_s));
    EXPECT_EQ(
        ktPathForSupportingCodeWithName(u"/nonexistent/Kit.framework"_s, u"tool"_s), u"/nonexistent/Kit.framework/Versions/Current/SupportingCode/tool"_s);

    EXPECT_EQ(
        hostAppURL(QUrl::fromLocalFile(u"/Applications/Example.app/Contents/PlugIns/Preview.appex"_s)), QUrl::fromLocalFile(u"/Applications/Example.app"_s));
    EXPECT_FALSE(hostAppURL(QUrl::fromLocalFile(u"/usr/local/bin/tool"_s)));
    EXPECT_EQ(KTFoundationLocalizedString(u"Relaunch"_s), u"Relaunch"_s);
}

TEST(KTAcknowledgementTest, ListsAreBuiltAfresh)
{
    const auto first = acknowledgements();
    const auto second = acknowledgements();
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    for (qsizetype i = 0; i < first.size(); ++i) {
        // Compares the pointers, so the two lists must hold distinct objects; both lists stay
        // alive here, so an address cannot be reused. The texts below must still match.
        EXPECT_NE(first[i], second[i]);
        EXPECT_EQ(first[i]->headingText(), second[i]->headingText());
        EXPECT_EQ(first[i]->additionalHTML(), second[i]->additionalHTML());
        EXPECT_FALSE(first[i]->copyrightHTML().isEmpty());
    }
}

TEST(KTCloudConnectionTest, MadeThroughThePlatformCloudInterface)
{
    KTCloudConnection connection(u"iCloud.com.fenwary.vantrel"_s, u"Puzzles"_s);
    EXPECT_EQ(connection.containerIdentifier(), u"iCloud.com.fenwary.vantrel"_s);
    ASSERT_TRUE(connection.container());
    EXPECT_EQ(connection.container()->containerIdentifier(), u"iCloud.com.fenwary.vantrel"_s);
    EXPECT_EQ(connection.privateDatabase(), connection.container()->privateCloudDatabase());
    EXPECT_EQ(connection.privateDatabase()->databaseScope(), platform::CloudDatabase::Scope::Private);
    EXPECT_FALSE(connection.privateDatabase()->isAvailable()) << "no backend pretends to be a service";
    EXPECT_EQ(connection.recordZone().zoneID.zoneName, u"Puzzles"_s);
    EXPECT_EQ(KTCloudConnection::cloudSyncingEnabledDefaultKey, u"CloudSyncingEnabled"_s);
    EXPECT_TRUE(KTCloudConnection::connected());

    auto custom = std::make_shared<platform::CloudContainer>(u"custom"_s);
    // This factory ignores the identifier and hands every new connection the same container, so
    // the pointer comparison below shows that the connection really uses it.
    platform::CloudContainer::setBackendFactory([custom](const QString &) { return custom; });
    EXPECT_EQ(KTCloudConnection(u"any"_s, u"Z"_s).container(), custom);
    // The factory outlives this test, so an empty one is set to give later connections the default
    // containers again.
    platform::CloudContainer::setBackendFactory({});
}
