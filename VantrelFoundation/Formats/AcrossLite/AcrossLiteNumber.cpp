#include "AcrossLiteNumber.h"

#include <cmath>

namespace
{

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Optional sign, then digits with an optional fraction (or a fraction alone), then an optional exponent;
// nothing else, not even blanks.
bool isDecimalNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype whole = digits();
    qsizetype fraction = 0;
    if (i < n && text[i] == u'.') {
        ++i;
        fraction = digits();
    }
    // Digits on one side of the point are enough, so "5." and ".5" pass while "." and a bare sign
    // do not.
    if (whole == 0 && fraction == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

} // namespace

std::optional<double> AcrossLiteNumber::parse(const QString &text)
{
    if (!isDecimalNumber(text))
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The scan does not bound the magnitude: "1e999" has a valid shape but no finite double.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
