#pragma once

#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/Model/StepRecord.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QList>
#include <QMetaType>

#include <memory>
#include <optional>

/** A step fetched from elsewhere (a database row, a cloud record) with the moment it was applied there. */
struct VANTRELFOUNDATION_EXPORT RemoteSolvingStep
{
    SolvingStep step;
    platform::Date date;

    /** The step of a row's shorthand text at the row's timestamp; nothing when the text yields no step. */
    [[nodiscard]] static std::optional<RemoteSolvingStep> fromRecord(const StepRecord &record);

    bool operator==(const RemoteSolvingStep &) const = default;
};

/**
 * A shared box telling the poster of "RemoteStepsReceivedNotification" that an observer replayed the
 * steps: the poster puts one (value false) into the user information and looks at it after posting.
 */
class VANTRELFOUNDATION_EXPORT RemoteReplayFlag
{
public:
    bool value() const { return m_value; }
    void setValue(bool value) { m_value = value; }

private:
    bool m_value = false;
};

Q_DECLARE_METATYPE(RemoteSolvingStep)
Q_DECLARE_METATYPE(std::shared_ptr<RemoteReplayFlag>)
