/*
 * Lets a test set the parts of a puzzle file as plain members; bytes() then joins them in file
 * order: header, solution, fill, NUL-ended strings, sections.
 */
#pragma once

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteHeaderField.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteOptionalSection.h>

#include <QByteArray>
#include <QList>

/** Builds small .puz files byte by byte for reader tests (checksums left at 0: the reader ignores them). */
struct AcrossLiteTestFile
{
    int width = 1;
    int height = 1;
    QByteArray version = "1.4";
    bool diagramless = false;
    QByteArray solution;
    QByteArray fill;
    QList<QByteArray> strings; // title, author, copyright, clues..., notes
    int clueCount = -1; // -1: strings.size() - 4
    QList<std::pair<AcrossLiteOptionalSection::SectionType, QByteArray>> sections;

    QByteArray bytes() const
    {
        QByteArray data(AcrossLiteHeader::Size, '\0');
        data.replace(2, 11, AcrossLiteHeader::Magic);
        data.replace(24, version.size(), version);
        data[44] = char(width);
        data[45] = char(height);
        const int count = clueCount >= 0 ? clueCount : std::max<int>(0, int(strings.size()) - 4);
        data[46] = char(count & 0xFF);
        data[47] = char(count >> 8);
        data[48] = 1;
        data[49] = diagramless ? 4 : 0;
        // Only a null array gets the default grid; an empty but non-null one is written as it is,
        // leaving the grid out.
        data += solution.isNull() ? QByteArray(width * height, 'A') : solution;
        data += fill.isNull() ? QByteArray(width * height, '-') : fill;
        for (const QByteArray &string : strings)
            data += string + '\0';
        for (const auto &[type, content] : sections)
            data += *AcrossLiteOptionalSection::encode(type, content);
        return data;
    }
};
