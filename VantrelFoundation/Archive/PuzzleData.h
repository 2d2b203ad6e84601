#pragma once

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>

#include <Platform/Core/Dates/Date.h>

#include <QByteArray>

#include <memory>

class PuzzleSource;

/** A puzzle handed to the archive for filing: its source, the date that names its file, its bytes and their format. */
struct PuzzleData
{
    std::shared_ptr<PuzzleSource> puzzleSource;
    /** The publication date of a download; the moment of filing for a user puzzle. */
    platform::Date date;
    QByteArray rawData;
    CrosswordFormat format;

    PuzzleData(std::shared_ptr<PuzzleSource> source, QByteArray bytes, CrosswordFormat dataFormat, platform::Date fileDate)
        : puzzleSource(std::move(source))
        , date(fileDate)
        , rawData(std::move(bytes))
        , format(dataFormat)
    {
    }
};
