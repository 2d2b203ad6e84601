/*
 * Derives changed copies of a QFont and looks up the names of the font it resolves to. The
 * conversions leave their argument untouched. The family comes from Qt's font matching, while the
 * PostScript name is parsed from the raw bytes of the face's naming table, where each read is
 * checked against the table's size. A name that cannot be had is an empty optional.
 */
#include "FontManager.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QtEndian>

namespace platform
{

QFont FontManager::systemFont(qreal pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    return font;
}

QFont FontManager::convertFontToSize(const QFont &font, qreal pointSize)
{
    QFont converted = font;
    // QFont takes only sizes above zero, so for other values the copy keeps its size.
    if (pointSize > 0)
        converted.setPointSizeF(pointSize);
    return converted;
}

QFont FontManager::convertFontToHaveTrait(const QFont &font, FontTrait trait)
{
    QFont converted = font;
    // Exactly one trait is expected: a combination of bits matches no case and the font comes back
    // unchanged.
    switch (trait) {
    case FontTrait::Italic:
        converted.setItalic(true);
        break;
    case FontTrait::Unitalic:
        converted.setItalic(false);
        break;
    case FontTrait::Bold:
        converted.setWeight(QFont::Bold);
        break;
    case FontTrait::Unbold:
        converted.setWeight(QFont::Normal);
        break;
    case FontTrait::Condensed:
        converted.setStretch(QFont::Condensed);
        break;
    case FontTrait::Expanded:
        converted.setStretch(QFont::Expanded);
        break;
    case FontTrait::FixedPitch:
        converted.setFixedPitch(true);
        // The hint steers Qt towards a monospaced substitute when the family itself is not
        // available.
        converted.setStyleHint(QFont::Monospace);
        break;
    }
    return converted;
}

std::optional<QString> FontManager::familyName(const QFont &font)
{
    const QString family = QFontInfo(font).family();
    if (family.isEmpty())
        return std::nullopt;
    return family;
}

namespace
{

// Reads name record 6 (PostScript name) from an OpenType 'name' table. Windows records are UTF-16BE,
// Macintosh records are single-byte Roman; PostScript names are ASCII in both.
std::optional<QString> postScriptNameFromNameTable(const QByteArray &table)
{
    const auto u16 = [&table](qsizetype offset) -> std::optional<quint16> {
        if (offset < 0 || offset + 2 > table.size())
            return std::nullopt;
        return qFromBigEndian<quint16>(table.constData() + offset);
    };
    // The table starts with a 6-byte header, the record count at 2 and the start of the string
    // storage at 4. Records of 12 bytes follow, so the third begins at 6 + 2 * 12 = 30.
    const auto count = u16(2);
    const auto storageOffset = u16(4);
    if (!count || !storageOffset)
        return std::nullopt;
    std::optional<QString> macName;
    for (quint16 i = 0; i < *count; ++i) {
        const qsizetype record = 6 + qsizetype(i) * 12;
        const auto platformID = u16(record);
        const auto nameID = u16(record + 6);
        const auto length = u16(record + 8);
        const auto offset = u16(record + 10);
        // A record cut off by the end of the table ends the whole read without a name, whereas one
        // whose string lies outside is merely skipped below.
        if (!platformID || !nameID || !length || !offset)
            return std::nullopt;
        if (*nameID != 6)
            continue;
        const qsizetype start = qsizetype(*storageOffset) + *offset;
        if (start + *length > table.size())
            continue;
        const QByteArray bytes = table.mid(start, *length);
        // Platform 3 is Windows and 0 is Unicode, both UTF-16BE, and the first name that is not
        // empty wins at once. A Macintosh name is only remembered, for when no such record
        // follows.
        if (*platformID == 3 || *platformID == 0) {
            QString name;
            // Works on whole pairs of bytes, so an odd last byte is ignored: 5 bytes give two
            // characters.
            for (qsizetype j = 0; j + 1 < bytes.size(); j += 2)
                name.append(QChar(qFromBigEndian<quint16>(bytes.constData() + j)));
            if (!name.isEmpty())
                return name;
        } else if (*platformID == 1 && !macName) {
            macName = QString::fromLatin1(bytes);
        }
    }
    return macName;
}

} // namespace

std::optional<QString> FontManager::postScriptName(const QFont &font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return std::nullopt;
    // For a face without this table Qt returns an empty array; the first header read then fails
    // and the result is no name.
    return postScriptNameFromNameTable(raw.fontTable("name"));
}

} // namespace platform
