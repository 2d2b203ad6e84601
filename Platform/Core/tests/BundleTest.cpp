/*
 * Checks platform::Bundle against small test libraries found in the Qt resource system under paths
 * such as :/TestKit. A bundle is looked up by library name and then asked for resources,
 * Info.plist values and localized strings. The string tests set the process-wide default QLocale
 * first, because it stands for the user's language.
 */
#include <Platform/Core/Resources/Bundle.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

using namespace Qt::StringLiterals;
using platform::Bundle;

namespace
{

TEST(Bundle, FindsItsOwnResourcesOnly)
{
    const Bundle &kit = Bundle::forLibrary(u"TestKit"_s);
    // Asking twice gives the same object, so bundles can be compared by address.
    EXPECT_EQ(&kit, &Bundle::forLibrary(u"TestKit"_s));
    EXPECT_EQ(kit.resourcePath(u"sample"_s, u"txt"_s), u":/TestKit/sample.txt"_s);
    EXPECT_EQ(kit.resourcePath(u"sample.txt"_s), u":/TestKit/sample.txt"_s);
    EXPECT_EQ(kit.resourceData(u"sample"_s, u"txt"_s), QByteArray("sample contents\n"));
    EXPECT_EQ(kit.urlForResource(u"sample"_s, u"txt"_s), QUrl(u"qrc:/TestKit/sample.txt"_s));
    // The extension is appended whole, even when the name has a folder and a dot of its own.
    EXPECT_EQ(kit.resourcePath(u"de.lproj/Localizable.strings"_s, u"plist"_s), u":/TestKit/de.lproj/Localizable.strings.plist"_s);

    // None of these may resolve: a folder is not a resource, and neither .. nor a leading slash
    // may lead out of the bundle, even towards another library.
    const QString absent[][2] = {
        {u"missing"_s, u"txt"_s},
        {u"sample"_s, u"png"_s},
        {u"de.lproj"_s, QString()},
        {u"../TestKitGerman/Localizable.strings"_s, u"plist"_s},
        {u"/TestKit/sample"_s, u"txt"_s},
        {QString(), u"txt"_s},
    };
    for (const auto &[name, extension] : absent) {
        EXPECT_FALSE(kit.resourcePath(name, extension)) << name.toStdString();
        EXPECT_FALSE(kit.resourceData(name, extension)) << name.toStdString();
        EXPECT_FALSE(kit.urlForResource(name, extension)) << name.toStdString();
    }
    EXPECT_FALSE(Bundle::forLibrary(u"NoSuchKit"_s).resourcePath(u"sample"_s, u"txt"_s));
}

TEST(Bundle, InfoComesFromInfoPlistWithDefaultsForTheRest)
{
    const Bundle &kit = Bundle::forLibrary(u"TestKit"_s);
    EXPECT_EQ(kit.bundleIdentifier(), u"org.example.testkit"_s);
    EXPECT_EQ(kit.infoValue(Bundle::ShortVersionStringKey).toString(), u"2.5"_s);
    EXPECT_EQ(kit.infoValue(Bundle::NameKey).toString(), u"TestKit"_s);
    EXPECT_FALSE(kit.infoValue(Bundle::VersionKey).toString().isEmpty());
    EXPECT_EQ(kit.infoValue(u"Custom"_s).toLongLong(), 7);
    EXPECT_FALSE(kit.infoValue(u"Unknown"_s).isValid());
    EXPECT_EQ(kit.bundlePath(), u":/TestKit"_s);

    const Bundle &bare = Bundle::forLibrary(u"BareKit"_s);
    // A library without its own identifier gets a fixed prefix followed by its name.
    EXPECT_EQ(bare.bundleIdentifier(), u"com.fenwary.BareKit"_s);
    EXPECT_EQ(bare.infoValue(Bundle::NameKey).toString(), u"BareKit"_s);

    EXPECT_EQ(Bundle::mainBundle().bundlePath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(Bundle::mainBundle().bundleIdentifier(), u"com.fenwary.vantrel"_s);
}

TEST(Bundle, LocalizedStringsFallBackToTheValueThenTheKey)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Bundle &kit = Bundle::forLibrary(u"TestKit"_s);
    struct Case
    {
        QString key;
        QString value;
        QString table;
        QString expected;
    };
    // A found key wins over the value passed in; a missing one gives that value, or the key itself
    // when the value is null. The last row would reach the Errors table if path segments in a
    // table name were honoured.
    const Case cases[] = {
        {u"greeting"_s, QString(), u"Localizable"_s, u"Hello, “world”"_s},
        {u"greeting"_s, u"ignored"_s, u"Localizable"_s, u"Hello, “world”"_s},
        {u"missing"_s, u"Fallback"_s, u"Localizable"_s, u"Fallback"_s},
        {u"missing"_s, QString(), u"Localizable"_s, u"missing"_s},
        {u"failed"_s, QString(), u"Errors"_s, u"Das ist schiefgegangen"_s},
        {u"failed"_s, QString(), u"NoSuchTable"_s, u"failed"_s},
        {u"failed"_s, QString(), u"../TestKit/Errors"_s, u"failed"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kit.localizedString(c.key, c.value, c.table), c.expected) << c.key.toStdString() << " in " << c.table.toStdString();
}

TEST(Bundle, TranslationsForTheUserLanguageWinOverTheBaseTable)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const Bundle &german = Bundle::forLibrary(u"TestKitGerman"_s);
    EXPECT_EQ(german.localizedString(u"greeting"_s), u"Grüß dich"_s);
    EXPECT_EQ(german.localizedString(u"only-base"_s), u"Base only"_s);
    // The default locale belongs to the whole process, so it is put back to C for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

} // namespace
