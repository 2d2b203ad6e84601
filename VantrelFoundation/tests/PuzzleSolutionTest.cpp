#include <VantrelFoundation/Document/PuzzleSolution.h>

#include <KTFoundation/Bookmarks/KTBookmark.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

TEST(PuzzleSolutionTest, WritesEveryFieldInOrder)
{
    const PuzzleSolutionState start {{2, 1}, PuzzleFocusDirection::down, {PuzzleSolutionEntry({0, 0}, u"É"_s)}};
    const auto bookmark = KTBookmark::bookmarkWithBookmarkData(QByteArray("data"));
    PuzzleSolution solution(u"abc123"_s, u"source"_s, bookmark, start, std::nullopt, {SolvingStep(SolvingStep::Action::change({1, 0}, u"B"_s))});
    EXPECT_FALSE(solution.completed());
    EXPECT_EQ(solution.currentState(), start);

    Json step;
    step = SolvingStep(SolvingStep::Action::change({1, 0}, u"B"_s));
    const Json state = Json::parse(R"j({"selectedSquare":{"column":2,"row":1},"selectedDirection":"down",
        "userAnswers":[{"entryPosition":{"column":0,"row":0},"entryValue":"É"}]})j");
    Json expected = Json::object();
    expected["puzzleHash"] = "abc123";
    expected["puzzleSourceIdentifier"] = "source";
    expected["originalPuzzleBookmark"] = "ZGF0YQ==";
    expected["originalState"] = state;
    expected["currentState"] = state;
    expected["userMoves"] = Json::array({step});
    expected["_completed"] = 0.0;
    EXPECT_EQ(solution.toJSON(), expected) << solution.toJSON().dump();

    solution.setCompleted(true);
    EXPECT_TRUE(solution.completed());
    EXPECT_EQ(solution.toJSON()["_completed"], 1.0);
    solution.setCompleted(false);
    EXPECT_EQ(solution.toJSON()["_completed"], 0.0);
}

TEST(PuzzleSolutionTest, CurrentStateIsKeptWhenGiven)
{
    const PuzzleSolutionState start {{0, 0}, PuzzleFocusDirection::across, {}};
    const PuzzleSolutionState now {{1, 0}, PuzzleFocusDirection::across, {PuzzleSolutionEntry({0, 0}, u"A"_s)}};
    const PuzzleSolution solution(u"h"_s, u"s"_s, nullptr, start, now, {});
    EXPECT_EQ(solution.currentState(), now);
    EXPECT_NE(solution.toJSON()["originalState"], solution.toJSON()["currentState"]);
    EXPECT_EQ(solution.toJSON()["originalPuzzleBookmark"], ""); // no bookmark: empty data
}
