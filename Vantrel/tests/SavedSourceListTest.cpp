// The source list the application builds its aggregator from: the user's saved "PuzzleSources", else the
// list of an earlier version ("SourceArray"), else the registered one.

#include <Vantrel/App/VantrelApp.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

const QVariantList savedList {QVariantMap {{u"SourceName"_s, u"Saved"_s}}};
const QVariantList legacyList {QVariantMap {{u"SourceName"_s, u"Legacy"_s}}};

class SavedSourceList : public ::testing::Test
{
protected:
    void TearDown() override
    {
        defaults().removeObject(u"PuzzleSources"_s);
        defaults().removeObject(u"SourceArray"_s);
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }
};

TEST_F(SavedSourceList, TheUsersOwnListWinsOverTheEarlierVersions)
{
    defaults().setValue(u"PuzzleSources"_s, savedList);
    defaults().setValue(u"SourceArray"_s, legacyList);
    EXPECT_EQ(VantrelApp::savedPuzzleSourceList(), savedList);
}

TEST_F(SavedSourceList, AUsersListThatIsNoListIsEmptyNotTheEarlierOne)
{
    defaults().setValue(u"PuzzleSources"_s, u"not a list"_s);
    defaults().setValue(u"SourceArray"_s, legacyList);
    EXPECT_EQ(VantrelApp::savedPuzzleSourceList(), QVariantList());
}

TEST_F(SavedSourceList, TheEarlierVersionsListServesUntilTheUserSavesOne)
{
    defaults().setValue(u"SourceArray"_s, legacyList);
    EXPECT_EQ(VantrelApp::savedPuzzleSourceList(), legacyList);
    defaults().setValue(u"SourceArray"_s, u"not a list"_s);
    EXPECT_EQ(VantrelApp::savedPuzzleSourceList(), QVariantList()) << "nothing saved: a first launch starts from nothing";
}

TEST_F(SavedSourceList, WithNothingSavedTheRegisteredListServes)
{
    // Registered only after the library started; a later start in the same process reads it.
    defaults().registerDefaults({{u"PuzzleSources"_s, savedList}});
    EXPECT_EQ(VantrelApp::savedPuzzleSourceList(), savedList);
    defaults().registerDefaults({{u"PuzzleSources"_s, QVariantList()}});
}

} // namespace
