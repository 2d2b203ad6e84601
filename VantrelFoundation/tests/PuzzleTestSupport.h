#pragma once

// Helpers shared by the puzzle model's tests.

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QStringList>

#include <memory>

using namespace Qt::StringLiterals;

namespace puzzletest
{

inline QString q(const char16_t *text)
{
    return QString::fromUtf16(text);
}

/** Records the names of every notification one puzzle posts, with their user information. */
class NotificationRecorder
{
public:
    explicit NotificationRecorder(const CrosswordPuzzle &puzzle)
        : m_token(platform::NotificationCenter::defaultCenter().addObserver(
            QString(), static_cast<const void *>(&puzzle), [this](const platform::Notification &notification) { m_notifications.append(notification); }))
    {
    }

    QStringList names() const
    {
        QStringList result;
        for (const auto &notification : m_notifications)
            result.append(notification.name);
        return result;
    }
    /** The names without the step announcements. */
    QStringList changeNames() const
    {
        QStringList result = names();
        result.removeAll(PuzzleNotification::solvingStepDidApply());
        return result;
    }
    QList<platform::Notification> stepNotifications() const
    {
        QList<platform::Notification> result;
        for (const auto &notification : m_notifications) {
            if (notification.name == PuzzleNotification::solvingStepDidApply())
                result.append(notification);
        }
        return result;
    }
    void clear() { m_notifications.clear(); }

private:
    QList<platform::Notification> m_notifications;
    platform::ObserverToken m_token;
};

/** A puzzle of the given size whose squares accept the given answers, row by row ("" for none, "#" for black). */
inline std::shared_ptr<CrosswordPuzzle> makePuzzle(qint64 width, qint64 height, const QStringList &answers = {})
{
    auto puzzle = CrosswordPuzzle::make(GridSize {width, height});
    puzzle->setNotificationsEnabled(false);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const GridPosition position = GridPosition::fromCellOffset(i, width);
        if (answers.at(i) == QStringLiteral("#"))
            puzzle->setIsWhiteSquare(false, position);
        else if (!answers.at(i).isEmpty())
            puzzle->setPuzzleSpecifiedAnswers(answers.at(i).split(QLatin1Char('|')), position);
    }
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

inline std::shared_ptr<PuzzleClue> makeClue(const QString &text, qint64 number, GridPosition start, qint64 length, PuzzleFocusDirection direction, qint64 index)
{
    return std::make_shared<PuzzleClue>(text, std::nullopt, number, std::make_shared<const PuzzleWord>(start, length, direction, number, index));
}

/** A clock fixed at a known moment for the length of a test. */
class FixedClockFixture
{
protected:
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(700000000.0));
    platform::ScopedClock m_scopedClock {m_clock};
};

} // namespace puzzletest
