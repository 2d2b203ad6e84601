/*
 * Formats and parses numbers by handing a pattern and a locale to ICU's DecimalFormat. The private
 * class builds the ICU object once in its constructor; if that fails the pointer stays null, and
 * isValid and both conversions test it. Pattern and locale are kept as text because copies are
 * rebuilt from them.
 */
#include <Platform/Core/Text/NumberFormatter.h>

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

namespace platform
{

class NumberFormatterPrivate
{
public:
    NumberFormatterPrivate(QString pattern, QString locale)
        : pattern(std::move(pattern))
        , locale(std::move(locale))
    {
        // The parameters have been moved from and hide the members of the same name, hence the
        // explicit this.
        const icu::Locale icuLocale = this->locale.isEmpty() ? icu::Locale::getDefault() : icu::Locale(this->locale.toUtf8().constData());
        UErrorCode status = U_ZERO_ERROR;
        auto symbols = std::make_unique<icu::DecimalFormatSymbols>(icuLocale, status);
        if (U_FAILURE(status))
            return;
        const icu::UnicodeString icuPattern(reinterpret_cast<const char16_t *>(this->pattern.utf16()), int32_t(this->pattern.size()));
        // DecimalFormat takes ownership of the symbols, so they are released to it rather than
        // shared.
        auto made = std::make_unique<icu::DecimalFormat>(icuPattern, symbols.release(), status);
        if (U_SUCCESS(status))
            format = std::move(made);
    }

    QString pattern;
    QString locale;
    std::unique_ptr<icu::DecimalFormat> format;
};

NumberFormatter::NumberFormatter(const QString &pattern, const QString &localeIdentifier)
    : d(std::make_unique<NumberFormatterPrivate>(pattern, localeIdentifier))
{
}

// Builds a new ICU object instead of sharing one; an empty locale is resolved again, to the
// default at the time of copying.
NumberFormatter::NumberFormatter(const NumberFormatter &other)
    : d(std::make_unique<NumberFormatterPrivate>(other.d->pattern, other.d->locale))
{
}

NumberFormatter &NumberFormatter::operator=(const NumberFormatter &other)
{
    if (this != &other)
        d = std::make_unique<NumberFormatterPrivate>(other.d->pattern, other.d->locale);
    return *this;
}

NumberFormatter::~NumberFormatter() = default;

QString NumberFormatter::pattern() const
{
    return d->pattern;
}

QString NumberFormatter::locale() const
{
    return d->locale;
}

bool NumberFormatter::isValid() const
{
    return d->format != nullptr;
}

QString NumberFormatter::stringFromNumber(double number) const
{
    if (!d->format)
        return {};
    icu::UnicodeString text;
    d->format->format(number, text);
    // ICU's buffer need not end in a null character, so the length is passed along.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

std::optional<double> NumberFormatter::numberFromString(const QString &text) const
{
    if (!d->format || text.isEmpty())
        return std::nullopt;
    const icu::UnicodeString icuText(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    icu::Formattable result;
    icu::ParsePosition position(0);
    d->format->parse(icuText, result, position);
    // Parsing stops quietly at the first character that does not fit, so the end position is
    // compared too: with "#px", "12px3" stops at 4 of 5 and is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != icuText.length())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const double value = result.getDouble(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value;
}

} // namespace platform
