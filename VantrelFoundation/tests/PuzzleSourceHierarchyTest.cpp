// The two-level view of a flat source list and the move of a top-level entry.

#include <VantrelFoundation/Sources/PuzzleSource.h>
#include <VantrelFoundation/Sources/PuzzleSourceHierarchy.h>

#include "TestPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// A subclass, as the interface layer has one: the hierarchy hands back the caller's own objects.
class LabelledSource : public PuzzleSource
{
public:
    LabelledSource(const QString &identifier, const QStringList &children = {})
        : PuzzleSource(identifier, {}, EveryDay)
    {
        setUniqueIdentifier(identifier);
        if (!children.isEmpty())
            setChildSourceIdentifiers(children);
    }
    QString label() const { return uniqueIdentifier(); }
};

using Source = std::shared_ptr<LabelledSource>;
using Hierarchy = PuzzleSourceHierarchy<LabelledSource>;

Source make(const QString &identifier, const QStringList &children = {})
{
    return std::make_shared<LabelledSource>(identifier, children);
}

QString labels(const QList<Source> &sources)
{
    QStringList names;
    for (const Source &source : sources)
        names.append(source->label());
    return names.join(u' ');
}

TEST(PuzzleSourceHierarchy, GroupsClaimTheirMembersInTheirOrder)
{
    const Source a = make(u"A"_s), g = make(u"G"_s, {u"C"_s, u"B"_s}), b = make(u"B"_s), c = make(u"C"_s);
    const Hierarchy hierarchy({a, g, b, c});
    EXPECT_EQ(labels(hierarchy.topLevelSources()), u"A G"_s);
    EXPECT_EQ(labels(hierarchy.children(*g)), u"C B"_s);
    EXPECT_EQ(hierarchy.children(*g).first(), c); // the same object
    EXPECT_TRUE(hierarchy.isGroup(*g));
    EXPECT_FALSE(hierarchy.isGroup(*a));
    EXPECT_TRUE(hierarchy.children(*a).isEmpty());
    EXPECT_EQ(hierarchy.childrenByGroupIdentifier().size(), 1);
}

TEST(PuzzleSourceHierarchy, MissingAndContestedMembers)
{
    // H names B again (G claimed it first) and a missing X; E names only missing sources; G names itself.
    const Source g = make(u"G"_s, {u"B"_s, u"G"_s}), h = make(u"H"_s, {u"B"_s, u"X"_s, u"D"_s}), e = make(u"E"_s, {u"Y"_s});
    const Source b = make(u"B"_s), d = make(u"D"_s);
    const Hierarchy hierarchy({b, g, h, e, d});
    EXPECT_EQ(labels(hierarchy.topLevelSources()), u"G H"_s);
    EXPECT_EQ(labels(hierarchy.children(*g)), u"B"_s);
    EXPECT_EQ(labels(hierarchy.children(*h)), u"D"_s);
    EXPECT_FALSE(hierarchy.isGroup(*e));
    // The move keeps what no group could place at the end.
    EXPECT_EQ(labels(hierarchy.sources(h, 0, {b, g, h, e, d})), u"H D G B E"_s);
}

struct MoveCase
{
    const char *name;
    qsizetype target;
    const char *expected;
};

class PuzzleSourceHierarchyMove : public ::testing::TestWithParam<MoveCase>
{
};

TEST_P(PuzzleSourceHierarchyMove, FirstOfThree)
{
    const Source a = make(u"A"_s), b = make(u"B"_s), c = make(u"C"_s);
    const QList<Source> flat = {a, b, c};
    EXPECT_EQ(labels(Hierarchy(flat).sources(a, GetParam().target, flat)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Targets, PuzzleSourceHierarchyMove,
    ::testing::Values(MoveCase {"ToIndex2", 2, "B A C"}, MoveCase {"ToIndex3", 3, "B C A"}, MoveCase {"Negative", -4, "A B C"},
        MoveCase {"BeyondTheEnd", 99, "B C A"}, MoveCase {"Same", 0, "A B C"}),
    [](const ::testing::TestParamInfo<MoveCase> &info) { return std::string(info.param.name); });

TEST(PuzzleSourceHierarchy, MovingAGroupBringsItsMembersInGroupOrder)
{
    const Source c = make(u"C"_s), a = make(u"A"_s), g = make(u"G"_s, {u"B"_s, u"C"_s}), b = make(u"B"_s);
    const QList<Source> flat = {c, a, g, b};
    const Hierarchy hierarchy(flat);
    EXPECT_EQ(labels(hierarchy.sources(g, 0, flat)), u"G B C A"_s);
    // A member is not top-level: moving it returns the list as it was.
    EXPECT_EQ(hierarchy.sources(b, 0, flat), flat);
    // Nor is an object that merely shares an identifier.
    EXPECT_EQ(hierarchy.sources(make(u"A"_s), 0, flat), flat);
}

TEST(PuzzleSourceHierarchy, WorksOnPlainSources)
{
    const auto group = PuzzleSource::puzzleSourceWithName(u"Group"_s, {}, 0);
    const auto member = PuzzleSource::puzzleSourceWithName(u"Member"_s, {}, 0);
    group->setChildSourceIdentifiers(QStringList {member->uniqueIdentifier()});
    const PuzzleSourceHierarchy<> hierarchy({member, group});
    EXPECT_EQ(hierarchy.topLevelSources(), QList<std::shared_ptr<PuzzleSource>> {group});
    EXPECT_EQ(hierarchy.children(*group), QList<std::shared_ptr<PuzzleSource>> {member});
}

} // namespace
