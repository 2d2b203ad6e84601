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
    Q_UNREACHABLE();
    return QString();
}

std::optional<AcrossLiteOptionalSection::SectionType> AcrossLiteOptionalSection::typeForTag(const QString &tag)
{
    for (const SectionType type : allCases()) {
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
    if (content.size() > MaximumContentLength)
        return std::nullopt;
    const quint16 length = quint16(content.size());
    const quint16 sum = AcrossLiteChecksum::checksum(content);
    QByteArray record = tag(type).toLatin1();
    record.reserve(record.size() + 4 + content.size() + 1);
    record.append(char(length & 0xFF)).append(char(length >> 8));
    record.append(char(sum & 0xFF)).append(char(sum >> 8));
    record.append(content);
    record.append('\0');
    return record;
}
