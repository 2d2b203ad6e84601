/*
 * Converts the small grid value types to and from JSON and holds the checked way to build a grid
 * size. Sizes and positions become objects with two integer members, cell attributes and states
 * bare numbers, and directions words. Each reader decodes all it needs before assigning, so a
 * failure leaves the target unchanged. Reading a size does not apply the square limit; that takes
 * GridSize::checked().
 */
#include "GridPosition.h"
#include "GridSize.h"
#include "PuzzleCellAttributes.h"
#include "PuzzleCellState.h"
#include "PuzzleFocusDirection.h"

#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/JsonCoding.h>

using namespace ModelJson;

GridSize GridSize::checked(qint64 width, qint64 height)
{
    // The test divides instead of multiplying, so huge dimensions cannot overflow: for height 256
    // the widest allowed is 65025 / 256 = 254, and 255 × 256 is refused.
    if (!isAcceptable(width, height))
        throw CrosswordPuzzleError(CrosswordPuzzleError::Code::invalidPuzzleDataError);
    return GridSize {width, height};
}

void to_json(Json &json, const GridSize &size)
{
    json = Json::object();
    json["width"] = size.width;
    json["height"] = size.height;
}

void from_json(const Json &json, GridSize &size)
{
    const qint64 width = decodeMember(json, "width", decodeInt64);
    const qint64 height = decodeMember(json, "height", decodeInt64);
    size = GridSize {width, height};
}

void to_json(Json &json, const GridPosition &position)
{
    json = Json::object();
    json["column"] = position.column;
    json["row"] = position.row;
}

void from_json(const Json &json, GridPosition &position)
{
    const qint64 column = decodeMember(json, "column", decodeInt64);
    const qint64 row = decodeMember(json, "row", decodeInt64);
    position = GridPosition {column, row};
}

void to_json(Json &json, const PuzzleCellAttributes &attributes)
{
    json = attributes.rawValue;
}

void from_json(const Json &json, PuzzleCellAttributes &attributes)
{
    attributes = PuzzleCellAttributes(decodeUInt8(json));
}

void to_json(Json &json, const PuzzleCellState &state)
{
    json = state.rawValue;
}

void from_json(const Json &json, PuzzleCellState &state)
{
    state = PuzzleCellState(decodeUInt8(json));
}

QString rawValue(PuzzleFocusDirection direction)
{
    switch (direction) {
    case PuzzleFocusDirection::across:
        return QStringLiteral("across");
    case PuzzleFocusDirection::down:
        return QStringLiteral("down");
    }
    // Both directions return above, so only a value outside the enumeration could get here.
    Q_UNREACHABLE();
    return {};
}

std::optional<PuzzleFocusDirection> puzzleFocusDirectionFromRawValue(const QString &rawValue)
{
    // The comparison is exact: "Across" gives nothing, which from_json() turns into a
    // dataCorrupted error.
    if (rawValue == QLatin1String("across"))
        return PuzzleFocusDirection::across;
    if (rawValue == QLatin1String("down"))
        return PuzzleFocusDirection::down;
    return std::nullopt;
}

void to_json(Json &json, const PuzzleFocusDirection &direction)
{
    json = fromQString(rawValue(direction));
}

void from_json(const Json &json, PuzzleFocusDirection &direction)
{
    const QString text = decodeString(json);
    const auto decoded = puzzleFocusDirectionFromRawValue(text);
    if (!decoded)
        throw KTDecodingError(
            KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("Cannot initialize PuzzleFocusDirection from invalid String value %1").arg(text));
    direction = *decoded;
}
