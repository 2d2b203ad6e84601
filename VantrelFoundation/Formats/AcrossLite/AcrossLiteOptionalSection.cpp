/*
 * Maps section types to their four-letter tags and back, and writes a section as bytes. The tag()
 * switch is the one table of tags; typeForTag() searches it through allCases(), and make() relies
 * on that search. encode() wraps appendRecord(), which fixes the byte order.
 */
#include "AcrossLiteOptionalSection.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteChecksum.h>

using namespace Qt::StringLiterals;

QList<AcrossLiteOptionalSection::SectionType> AcrossLiteOptionalSection::allCases()
{
    return {SectionType::cellState, SectionType::puzzleMultiIndex, SectionType::puzzleMulti, SectionType::userMulti, SectionType::timer};
}

QString AcrossLiteOptionalSection::tag(SectionType type)
{
    switch (type) {
    case SectionType::cellState:
        return u"GEXT"_s;
    case SectionType::puzzleMultiIndex:
        return u"GRBS"_s;
    case SectionType::puzzleMulti:
        return u"RTBL"_s;
    case SectionType::userMulti:
        return u"RUSR"_s;
    case SectionType::timer:
        return u"LTIM"_s;
    }
    // A new enumerator needs a case above and an entry in allCases(), or typeForTag() will not
    // find it.
    Q_UNREACHABLE();
    return QString();
}

std::optional<AcrossLiteOptionalSection::SectionType> AcrossLiteOptionalSection::typeForTag(const QString &tag)
{
    for (const SectionType type : allCases()) {
        // The class name is needed because the parameter hides the function tag().
        if (AcrossLiteOptionalSection::tag(type) == tag)
            return type;
    }
    return std::nullopt;
}

std::optional<AcrossLiteOptionalSection> AcrossLiteOptionalSection::make(const QString &tag, QByteArray content)
{
    const std::optional<SectionType> type = typeForTag(tag);
    if (!type)
        return std::nullopt;
    return AcrossLiteOptionalSection {*type, std::move(content)};
}

std::optional<QByteArray> AcrossLiteOptionalSection::encode(SectionType type, const QByteArray &content)
{
    QByteArray record;
    record.reserve(4 + 4 + content.size() + 1);
    if (!appendRecord(record, type, content))
        return std::nullopt;
    return record;
}

bool AcrossLiteOptionalSection::appendRecord(QByteArray &data, SectionType type, QByteArrayView content)
{
    // Checked before the first append, so a refused section leaves the data unchanged and the
    // 16-bit length cannot wrap.
    if (content.size() > MaximumContentLength)
        return false;
    const quint16 length = quint16(content.size());
    const quint16 sum = AcrossLiteChecksum::checksum(content);
    data.append(tag(type).toLatin1());
    // Low byte first: a length of 300 (0x012C) is stored as 2C 01.
    data.append(char(length & 0xFF)).append(char(length >> 8));
    data.append(char(sum & 0xFF)).append(char(sum >> 8));
    data.append(content);
    // Neither the length nor the checksum counts this NUL.
    data.append('\0');
    return true;
}
