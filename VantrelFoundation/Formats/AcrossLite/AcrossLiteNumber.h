#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>

#include <optional>

/** The numbers written as text inside .puz files (the version and the elapsed time). */
class VANTRELFOUNDATION_EXPORT AcrossLiteNumber
{
public:
    /**
     * The text read as a finite decimal number (optional sign, digits with an optional fraction, optional
     * exponent); nothing for empty text, blanks around it, any other character, or an infinite result.
     */
    [[nodiscard]] static std::optional<double> parse(const QString &text);
};
