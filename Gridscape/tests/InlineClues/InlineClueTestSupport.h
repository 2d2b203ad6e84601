#pragma once

// Helpers of the inline clue list's tests: open grids whose clues get chosen texts, the project's own font as
// the application font, and a fixture with a grid view bound to a model.

#include "../PuzzleViewTestSupport.h"

#include <Gridscape/InlineClues/InlineClueListModel.h>

#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/UI/Animation/AnimationTiming.h>

#include <QApplication>
#include <QFont>

#include <functional>

namespace inlinetest
{

using namespace Qt::StringLiterals;

/** Liberation Sans at \a pointSize: a font the project installs, so measured heights are the same everywhere. */
inline QFont testFont(double pointSize = 13)
{
    QFont font(u"Liberation Sans"_s);
    font.setPointSizeF(pointSize);
    return font;
}

/** Sets the application font for the scope and puts the previous one back after. */
class ApplicationFontScope
{
public:
    explicit ApplicationFontScope(const QFont &font)
        : m_previous(QApplication::font())
    {
        QApplication::setFont(font);
    }
    ~ApplicationFontScope() { QApplication::setFont(m_previous); }

private:
    QFont m_previous;
};

/** An open grid \a width × \a height: one across clue per row, one down clue per column. */
inline std::shared_ptr<CrosswordPuzzle> openGrid(int width, int height)
{
    QStringList rows;
    for (int row = 0; row < height; ++row)
        rows.append(QString(width, u'.'));
    return gridtest::puzzleFromRows(rows);
}

/** The puzzle with every clue's text replaced by \a text(clue): same numbers, same words. */
inline void setClueTexts(CrosswordPuzzle &puzzle, const std::function<QString(const PuzzleClue &)> &text)
{
    const auto rewrite = [&](const CrosswordPuzzle::ClueList &clues) {
        CrosswordPuzzle::ClueList rewritten;
        for (const auto &clue : clues)
            rewritten.append(std::make_shared<PuzzleClue>(text(*clue), clue->htmlText(), clue->number(), clue->gridWord()));
        return rewritten;
    };
    puzzle.setAcrossClues(rewrite(puzzle.acrossClues()));
    puzzle.setDownClues(rewrite(puzzle.downClues()));
}

/** A clue text of about \a words words, different per clue. */
inline QString wordsText(const PuzzleClue &clue, int words)
{
    static const QStringList pool {
        u"river"_s, u"ancient"_s, u"café"_s, u"harbour"_s, u"quiet"_s, u"lantern"_s, u"orbit"_s, u"maple"_s, u"signal"_s, u"velvet"_s, u"ember"_s, u"meadow"_s};
    QStringList text;
    for (int i = 0; i < words; ++i)
        text.append(pool.at((clue.number() * 7 + i * 5) % pool.size()));
    return text.join(u' ');
}

/** A grid view showing a puzzle, bound to a model in the project's font; animations end at once unless a test says otherwise. */
class InlineClueFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gridtest::resetGridPreferences();
        platform::setAnimationsFinishImmediately(true);
        platform::setReducesMotion(false);
        view = std::make_unique<PuzzleView>();
        view->resize(300, 300);
        puzzle = openGrid(7, 7);
        view->setPuzzle(puzzle);
        model = std::make_unique<InlineClueListModel>(testFont());
        model->setPuzzleView(view.get());
    }

    void TearDown() override
    {
        model.reset();
        view.reset();
        platform::setAnimationsFinishImmediately(false);
        platform::setReducesMotion(false);
    }

    const InlineClueListModel::Row &row(PuzzleFocusDirection direction, qint64 displayNumber) const
    {
        for (const auto &section : model->sections()) {
            if (section.direction != direction)
                continue;
            for (const auto &candidate : section.rows) {
                if (candidate.clue->displayNumber() == displayNumber)
                    return candidate;
            }
        }
        throw std::runtime_error("no such row");
    }

    std::unique_ptr<PuzzleView> view;
    std::shared_ptr<CrosswordPuzzle> puzzle;
    std::unique_ptr<InlineClueListModel> model;
};

inline InlineClueListModel::ClueID across(qint64 displayNumber)
{
    return {PuzzleFocusDirection::across, displayNumber - 1};
}

inline InlineClueListModel::ClueID down(qint64 displayNumber)
{
    return {PuzzleFocusDirection::down, displayNumber - 1};
}

} // namespace inlinetest

inline void PrintTo(const inlineclues::ClueID &id, std::ostream *os)
{
    *os << (id.direction == PuzzleFocusDirection::across ? "across " : "down ") << id.number + 1;
}
