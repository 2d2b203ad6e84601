// The first generation's settings are taken over once per user, from its own edition before its store edition.

#include <Vantrel/App/FirstGenerationPreferences.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace
{

const QString Edition = u"com.fenwary.Vantrel"_s;
const QString StoreEdition = u"com.fenwary.vantrel.macappstore"_s;

// Makes the preference file of a domain match the case: std::nullopt leaves no file at all, while
// an empty map writes a file with an empty dictionary. The import cases depend on that difference.
void writeDomain(const QString &bundleID, const std::optional<QVariantMap> &domain)
{
    const QString path = platform::UserDefaults::pathForDomain(bundleID);
    // Removed first, so that nothing an earlier case wrote is left behind when this one has no
    // domain.
    QFile::remove(path);
    if (!domain)
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*platform::PropertyList::toData(*domain, platform::PropertyList::Format::XML));
}

struct ImportCase
{
    // Becomes part of the test's name and of the case's own defaults domain, so it has to be
    // unique and made of letters, digits or underscores.
    const char *name;
    std::optional<QVariantMap> edition;
    std::optional<QVariantMap> storeEdition;
    bool alreadyImported;
    QString expectedOrigin; // the "Origin" value found afterwards; empty: none
};

class FirstGenerationImport : public ::testing::TestWithParam<ImportCase>
{
protected:
    // Both editions' domains are shared by all cases, unlike the defaults under test, so they are
    // cleared after each one.
    void TearDown() override
    {
        writeDomain(Edition, std::nullopt);
        writeDomain(StoreEdition, std::nullopt);
    }
};

TEST_P(FirstGenerationImport, TakesOverOneEditionOnceAndAlwaysSetsTheFlag)
{
    const ImportCase &c = GetParam();
    writeDomain(Edition, c.edition);
    writeDomain(StoreEdition, c.storeEdition);
    platform::UserDefaults defaults(u"com.example.vantrel.import.%1"_s.arg(QLatin1StringView(c.name)));
    defaults.setValue(u"Origin"_s, c.alreadyImported ? u"mine"_s : QString());
    // With the flag stored as false, an import that read its value instead of its presence would
    // replace "mine" with "edition".
    if (c.alreadyImported)
        defaults.setValue(u"DidMigrateVantrel1Prefs"_s, false); // any value counts, even NO
    else
        defaults.removeObject(u"Origin"_s);

    importFirstGenerationPreferences(defaults);

    // The expectedOrigin of an already imported case is not looked at, since "mine" has to
    // survive.
    EXPECT_EQ(defaults.stringForKey(u"Origin"_s).value_or(QString()), c.alreadyImported ? u"mine"_s : c.expectedOrigin);
    EXPECT_TRUE(defaults.existsInPersistentDomain(u"DidMigrateVantrel1Prefs"_s));
    if (!c.alreadyImported) {
        // This holds for NothingToImport as well: a launch that found neither edition still counts
        // as the one import.
        EXPECT_TRUE(defaults.boolForKey(u"DidMigrateVantrel1Prefs"_s));
        // A second launch imports nothing over what the user changed in between.
        defaults.setValue(u"Origin"_s, u"changed"_s);
        importFirstGenerationPreferences(defaults);
        EXPECT_EQ(defaults.stringForKey(u"Origin"_s), u"changed"_s);
    }
}

const QVariantMap EditionDomain {{u"Origin"_s, u"edition"_s}};
const QVariantMap StoreDomain {{u"Origin"_s, u"store"_s}};

// An edition without a file and one with an empty dictionary both give way to the store edition,
// so "store" is expected twice; with both filled, "edition" wins.
INSTANTIATE_TEST_SUITE_P(Cases, FirstGenerationImport,
    ::testing::Values(ImportCase {"EditionFirst", EditionDomain, StoreDomain, false, u"edition"_s},
        ImportCase {"StoreEditionWhenTheEditionHasNone", std::nullopt, StoreDomain, false, u"store"_s},
        ImportCase {"EmptyEditionFallsThrough", QVariantMap {}, StoreDomain, false, u"store"_s},
        ImportCase {"NothingToImport", std::nullopt, std::nullopt, false, QString()},
        ImportCase {"AlreadyImported", EditionDomain, StoreDomain, true, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
