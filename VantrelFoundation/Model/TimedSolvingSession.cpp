#include "TimedSolvingSession.h"

#include <VantrelFoundation/Model/JsonCoding.h>

#include <QRandomGenerator>

#include <array>
#include <cmath>

using namespace ModelJson;

QString makeSolvingSessionID()
{
    // A random (version 4) UUID in upper case, as QUuid writes one. The bits come from Qt's global generator,
    // seeded once from the system's: QUuid::createUuid() asks the system's generator each time, which cost more
    // than the rest of making a puzzle, and every puzzle made or read starts a session. An ID has to be unique,
    // not secret.
    std::array<quint32, 4> words;
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    std::array<uchar, 16> bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uchar(words[i / 4] >> (8 * (i % 4)));
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80);
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString id(36, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(id.data());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
    }
    return id;
}

TimedSolvingSession::TimedSolvingSession(platform::Date startDate, QString sessionID)
    : m_sessionID(std::move(sessionID))
    , m_startDate(startDate)
{
}

void to_json(Json &json, const TimedSolvingStep &step)
{
    json = Json::object();
    // Stored to the hundredth, rounded down (so -0.001 is written -0.01). The tiny allowance keeps a time
    // read back from a file (0.29, whose product with 100 is 28.999999999999996) from losing a hundredth on
    // every save.
    json["t"] = std::floor(step.timeSinceSessionStart * 100.0 + 1e-7) / 100.0;
    json["s"] = step.step;
}

void from_json(const Json &json, TimedSolvingStep &step)
{
    const double time = decodeMember(json, "t", decodeDouble);
    SolvingStep decoded = decodeMember(json, "s", [](const Json &value) { return value.get<SolvingStep>(); });
    step = TimedSolvingStep {time, std::move(decoded)};
}

Json TimedSolvingSession::toJSON() const
{
    Json steps = Json::array();
    for (const TimedSolvingStep &step : m_timedSolvingSteps)
        steps.push_back(step);
    Json json = Json::object();
    json["id"] = fromQString(m_sessionID);
    json["t"] = m_startDate.secondsSinceReferenceDate;
    json["s"] = std::move(steps);
    return json;
}

TimedSolvingSession TimedSolvingSession::fromJSON(const Json &json)
{
    QString sessionID;
    if (const Json *member = optionalMember(json, "id")) {
        sessionID = nested(QStringLiteral("id"), [&] { return decodeString(*member); });
    } else {
        sessionID = makeSolvingSessionID();
    }
    const double start = decodeMember(json, "t", decodeDouble);
    TimedSolvingSession session(platform::Date::fromSecondsSinceReferenceDate(start), std::move(sessionID));
    if (const Json *member = optionalMember(json, "s")) {
        session.m_timedSolvingSteps = nested(QStringLiteral("s"), [&] {
            const Json &array = decodeArray(*member);
            QList<TimedSolvingStep> steps;
            steps.reserve(qsizetype(array.size()));
            qsizetype index = 0;
            for (const Json &element : array) {
                steps.append(nested(indexComponent(index++), [&] { return element.get<TimedSolvingStep>(); }));
            }
            return steps;
        });
    }
    return session;
}
