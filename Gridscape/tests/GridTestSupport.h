#pragma once

// Helpers shared by the grid's tests: puzzles drawn as text, a host that records what the rules ask of
// their view, a delegate with fixed answers, and a fixture that types key sequences.

#include <Gridscape/Grid/PuzzleGridController.h>
#include <Gridscape/Grid/PuzzleGridHost.h>
#include <Gridscape/Grid/PuzzleViewDelegate.h>
#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/Undo/UndoManager.h>
#include <Platform/UI/Events/KeyEvent.h>

#include <gtest/gtest.h>

#include <QObject>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const GridPosition &position, std::ostream *os)
{
    *os << "(" << position.column << ", " << position.row << ")";
}

namespace gridtest
{

/**
 * A puzzle drawn as rows of text: "#" is a black square, "." a white square without an answer, any other
 * character a white square whose answer is that character (lower case is taken as upper case), "[ABC]"
 * a square whose answer is "ABC". Words of two squares or more are numbered as printed crosswords do:
 * across and down clues in reading order, numbers shared where an across and a down word start together.
 */
inline std::shared_ptr<CrosswordPuzzle> puzzleFromRows(const QStringList &rows)
{
    // Cells first: each row is split into its squares' texts.
    QList<QStringList> cells;
    for (const QString &row : rows) {
        QStringList squares;
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (row.at(i) == u'[') {
                const qsizetype end = row.indexOf(u']', i);
                squares.append(row.mid(i + 1, end - i - 1));
                i = end;
            } else {
                squares.append(QString(row.at(i)));
            }
        }
        cells.append(squares);
    }
    const qint64 height = cells.size();
    const qint64 width = cells.isEmpty() ? 0 : cells.constFirst().size();
    auto puzzle = CrosswordPuzzle::make(GridSize {width, height});
    puzzle->setNotificationsEnabled(false);
    const auto isWhite
        = [&](qint64 column, qint64 row) { return column >= 0 && row >= 0 && column < width && row < height && cells.at(row).at(column) != u"#"_s; };
    for (qint64 row = 0; row < height; ++row) {
        for (qint64 column = 0; column < width; ++column) {
            const QString cell = cells.at(row).at(column);
            const GridPosition position {column, row};
            if (cell == u"#"_s)
                puzzle->setIsWhiteSquare(false, position);
            else if (cell != u"."_s)
                puzzle->setPuzzleSpecifiedAnswers(QStringList {cell.toUpper()}, position);
        }
    }

    CrosswordPuzzle::ClueList across;
    CrosswordPuzzle::ClueList down;
    qint64 number = 0;
    for (qint64 row = 0; row < height; ++row) {
        for (qint64 column = 0; column < width; ++column) {
            if (!isWhite(column, row))
                continue;
            qint64 acrossLength = 0;
            qint64 downLength = 0;
            if (!isWhite(column - 1, row))
                while (isWhite(column + acrossLength, row))
                    ++acrossLength;
            if (!isWhite(column, row - 1))
                while (isWhite(column, row + downLength))
                    ++downLength;
            if (acrossLength < 2 && downLength < 2)
                continue;
            const GridPosition start {column, row};
            if (acrossLength >= 2) {
                auto word = std::make_shared<const PuzzleWord>(start, acrossLength, PuzzleFocusDirection::across, number, across.size());
                across.append(std::make_shared<PuzzleClue>(u"Across %1"_s.arg(number + 1), std::nullopt, number, word));
            }
            if (downLength >= 2) {
                auto word = std::make_shared<const PuzzleWord>(start, downLength, PuzzleFocusDirection::down, number, down.size());
                down.append(std::make_shared<PuzzleClue>(u"Down %1"_s.arg(number + 1), std::nullopt, number, word));
            }
            ++number;
        }
    }
    puzzle->setAcrossClues(across);
    puzzle->setDownClues(down);
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

/** The entries of a puzzle as rows: "#" black, "." blank, a letter per one-letter entry, "[AB]" for longer ones. */
inline QStringList entryRows(const CrosswordPuzzle &puzzle)
{
    QStringList rows;
    for (qint64 row = 0; row < puzzle.gridHeight(); ++row) {
        QString text;
        for (qint64 column = 0; column < puzzle.gridWidth(); ++column) {
            const GridPosition position {column, row};
            const QString entry = puzzle.userEnteredAnswer(position);
            if (puzzle.isBlackSquare(position))
                text += u'#';
            else if (entry.trimmed().isEmpty())
                text += u'.';
            else if (entry.size() == 1)
                text += entry;
            else
                text += u'[' + entry + u']';
        }
        rows.append(text);
    }
    return rows;
}

/** Every step of the puzzle's history in shorthand, sessions in order. */
inline QStringList stepShorthands(const CrosswordPuzzle &puzzle)
{
    QStringList steps;
    for (const TimedSolvingSession &session : puzzle.solvingHistory().sessions()) {
        for (const TimedSolvingStep &step : session.timedSolvingSteps())
            steps.append(step.step.shorthandDescription());
    }
    return steps;
}

/** A view stand-in that records what the rules ask of it. */
class TestHost : public PuzzleGridHost
{
public:
    QSizeF size {300, 300};
    double scale = 1.0;
    bool window = true;
    bool withUndoManager = true;
    platform::UndoManager undo;
    PuzzleGridController *controller = nullptr;

    int beeps = 0;
    int wholeViewRedisplays = 0;
    QList<QRectF> redisplayedRects;
    QList<QPair<QString, QString>> alerts;
    QList<QPair<GridPosition, QString>> presentedSpecialAnswers;
    int dismissals = 0;
    /** What the floating field holds when it is dismissed. */
    QString specialAnswerText;
    int accessibilityLayoutChanges = 0;
    int windowActivations = 0;
    QList<GridPosition> accessibilityValueChanges;

    QSizeF viewSize() const override { return size; }
    double backingScale() const override { return scale; }
    void setNeedsDisplayInRect(const QRectF &rect) override { redisplayedRects.append(rect); }
    void setNeedsDisplay() override { ++wholeViewRedisplays; }
    void beep() override { ++beeps; }
    bool hasWindow() const override { return window; }
    platform::UndoManager *undoManager() override { return withUndoManager ? &undo : nullptr; }
    void presentAnswersUnavailableAlert(const QString &title, const QString &message) override { alerts.append({title, message}); }
    void presentSpecialAnswerInput(GridPosition square, const QString &initialValue) override { presentedSpecialAnswers.append({square, initialValue}); }
    void dismissSpecialAnswerInput() override
    {
        ++dismissals;
        if (controller)
            controller->specialAnswerInputDidEnd(specialAnswerText);
    }
    void makeWindowKeyAndOrderFront() override { ++windowActivations; }
    void accessibilityLayoutDidChange() override { ++accessibilityLayoutChanges; }
    void accessibilityValueDidChange(GridPosition square, PuzzleFocusDirection) override { accessibilityValueChanges.append(square); }
};

/** A delegate with fixed answers that records the squares it is told of. */
class TestDelegate : public QObject, public PuzzleViewDelegate
{
public:
    bool skipsToBlankAfterLetterEntry = false;
    bool skipsToBlankAfterChangingWords = false;
    bool skipsToNextWordAfterFinishingWord = false;
    QList<GridPosition> selectedSquares;

    void squareSelected(GridPosition square) override { selectedSquares.append(square); }
    bool puzzleViewSkipsToBlankAfterLetterEntry(const PuzzleGridController &) override { return skipsToBlankAfterLetterEntry; }
    bool puzzleViewSkipsToBlankAfterChangingWords(const PuzzleGridController &) override { return skipsToBlankAfterChangingWords; }
    bool puzzleViewSkipsToNextWordAfterFinishingWord(const PuzzleGridController &) override { return skipsToNextWordAfterFinishingWord; }
};

/** Records the names of the notifications one sender posts (every name when \a names is empty), in order. */
class NotificationLog
{
public:
    NotificationLog(const void *sender, const QStringList &names = {})
    {
        const QStringList observed = names.isEmpty() ? QStringList {QString()} : names;
        for (const QString &name : observed)
            m_tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, sender, [this](const platform::Notification &notification) { m_names.append(notification.name); }));
    }
    const QStringList &names() const { return m_names; }
    qsizetype count(const QString &name) const { return m_names.count(name); }
    void clear() { m_names.clear(); }

private:
    QStringList m_names;
    std::vector<platform::ObserverToken> m_tokens;
};

/** The solving preferences the rules read, removed from the user's defaults before and after every test. */
inline const QStringList &solvingPreferenceKeys()
{
    static const QStringList keys {gridscape::AdvanceFocusAfterEntry, gridscape::AdvanceFocusSkipBehavior, gridscape::AdvanceWordAfterCompletingWord,
        gridscape::AfterSwitchDirection, gridscape::AfterGoToNewWord, gridscape::AutoIncorrect, gridscape::PauseOnDirection,
        gridscape::SpacebarSwitchesDirection, gridscape::CellState};
    return keys;
}

/**
 * A grid on a test host under a manual clock, with the registered defaults in place and the solving
 * preferences reset. Keys are typed as text, one key per character, and the main queue is drained after
 * each key as the event loop would (closing the undo group, running the automatic checks).
 */
class GridFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::MainQueue::drain();
        platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());
        resetPreferences();
        host.controller = &grid;
    }

    void TearDown() override
    {
        platform::MainQueue::drain();
        resetPreferences();
        platform::MainQueue::drain();
    }

    static void resetPreferences()
    {
        for (const QString &key : solvingPreferenceKeys())
            platform::UserDefaults::standard().removeObject(key);
    }

    static void setPreference(const QString &key, const QVariant &value) { platform::UserDefaults::standard().setValue(key, value); }

    void show(const std::shared_ptr<CrosswordPuzzle> &shown)
    {
        puzzle = shown;
        grid.setPuzzle(puzzle);
        platform::MainQueue::drain();
    }

    /** Sends one key and lets the event loop finish its turn. */
    void press(const platform::KeyEvent &event)
    {
        grid.keyDown(event);
        platform::MainQueue::drain();
    }
    void press(char16_t character, platform::ModifierFlags flags = 0) { press(platform::KeyEvent::keyDown(character, flags)); }
    /** Each character of \a keys as its own key press. */
    void type(const QString &keys)
    {
        for (const QChar character : keys)
            press(character.unicode());
    }

    QStringList entries() const { return entryRows(*puzzle); }
    QStringList steps() const { return stepShorthands(*puzzle); }
    /** The steps recorded after the first \a from. */
    QStringList stepsSince(qsizetype from) const { return steps().mid(from); }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(700000000.0));
    platform::ScopedClock scopedClock {clock};
    TestHost host;
    PuzzleGridController grid {host};
    TestDelegate delegate;
    std::shared_ptr<CrosswordPuzzle> puzzle;
};

} // namespace gridtest
