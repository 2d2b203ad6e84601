/*
 * Checks the back link that a contained object holds to its container, together with the key name
 * and the to-one or to-many flag. Containers own their children through shared pointers, while the
 * child's link does not own, so the pair forms no reference cycle. One call sets all three values,
 * and the same call with nullptr and nullopt clears them.
 */
#include <KTFoundation/Scripting/KTContainableObject.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
struct Clue : KTContainableObject
{
};
struct Puzzle : KTContainableObject
{
    std::vector<std::shared_ptr<Clue>> allClues;
};
// Does not derive from KTContainableObject, which shows that a container can be of an unrelated
// type.
struct Document
{
    std::shared_ptr<Puzzle> puzzle;
};
} // namespace

TEST(KTContainableObject, NewObjectIsNotContained)
{
    const Clue clue;
    EXPECT_FALSE(clue.toManyRelationship());
    EXPECT_EQ(clue.objectContainer(), nullptr);
    EXPECT_EQ(clue.containedByKeyName(), std::nullopt);
}

TEST(KTContainableObject, StoresContainerKeyAndRelationship)
{
    auto document = std::make_shared<Document>();
    document->puzzle = std::make_shared<Puzzle>();
    document->puzzle->setObjectContainer(document, u"puzzleModelObject"_s, KTContainment::toOne);

    auto clue = std::make_shared<Clue>();
    document->puzzle->allClues.push_back(clue);
    clue->setObjectContainer(document->puzzle, u"allClues"_s, KTContainment::toMany);

    EXPECT_EQ(document->puzzle->objectContainerAs<Document>(), document);
    EXPECT_FALSE(document->puzzle->toManyRelationship());
    EXPECT_EQ(clue->objectContainerAs<Puzzle>(), document->puzzle);
    EXPECT_EQ(clue->objectContainer(), document->puzzle);
    EXPECT_EQ(clue->containedByKeyName(), u"allClues"_s);
    EXPECT_TRUE(clue->toManyRelationship());

    // Asking for another type never reinterprets the container.
    EXPECT_EQ(clue->objectContainerAs<Document>(), nullptr);
    // Even the base class of Puzzle gives nullptr: the requested type must be the one the
    // container was set with.
    EXPECT_EQ(clue->objectContainerAs<KTContainableObject>(), nullptr);
}

TEST(KTContainableObject, ContainerIsNotKeptAlive)
{
    auto clue = std::make_shared<Clue>();
    {
        auto puzzle = std::make_shared<Puzzle>();
        puzzle->allClues.push_back(clue);
        clue->setObjectContainer(puzzle, u"allClues"_s, KTContainment::toMany);
        // The local pointer is the sole owner, so leaving this block destroys the puzzle although
        // the clue still refers to it.
        EXPECT_EQ(puzzle.use_count(), 1);
    }
    EXPECT_EQ(clue->objectContainer(), nullptr);
    EXPECT_EQ(clue->objectContainerAs<Puzzle>(), nullptr);
    // The key stays until whoever took the object out clears it.
    EXPECT_EQ(clue->containedByKeyName(), u"allClues"_s);
}

TEST(KTContainableObject, ClearingTheRelationship)
{
    auto document = std::make_shared<Document>();
    Puzzle puzzle;
    // Starts as to-many because a new object already reports false; otherwise the last check could
    // not show that the flag was reset.
    puzzle.setObjectContainer(document, u"puzzleModelObject"_s, KTContainment::toMany);
    puzzle.setObjectContainer(nullptr, std::nullopt, KTContainment::toOne);
    EXPECT_EQ(puzzle.objectContainer(), nullptr);
    EXPECT_EQ(puzzle.containedByKeyName(), std::nullopt);
    EXPECT_FALSE(puzzle.toManyRelationship());
}
