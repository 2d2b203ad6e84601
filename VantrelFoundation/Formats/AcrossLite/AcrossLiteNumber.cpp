#include "AcrossLiteNumber.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

std::optional<double> AcrossLiteNumber::parse(const QString &text)
{
    static const QRegularExpression pattern(u"\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"_s);
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
