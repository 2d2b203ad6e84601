#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QString>

#include <memory>
#include <optional>

namespace platform
{

class NumberFormatterPrivate;

/**
 * Turns numbers into text and back with a decimal pattern ("#px", "#,##0.00") in a locale, whose digits,
 * decimal separator and grouping it follows. A new formatter uses the user's locale and the pattern "#".
 * Parsing takes only a text that the pattern reads whole. One object must be used by one thread at a time.
 */
class PLATFORMCORE_EXPORT NumberFormatter
{
public:
    explicit NumberFormatter(const QString &pattern = QStringLiteral("#"), const QString &localeIdentifier = {});
    NumberFormatter(const NumberFormatter &other);
    NumberFormatter &operator=(const NumberFormatter &other);
    ~NumberFormatter();

    QString pattern() const;
    /** A locale identifier such as "en_US_POSIX" or "de_DE"; an empty one means the user's locale. */
    QString locale() const;
    /** Whether the pattern was accepted; a formatter without one formats and parses nothing. */
    bool isValid() const;

    /** The text for \a number; empty when the formatter is not valid. */
    QString stringFromNumber(double number) const;
    /** The number the whole of \a text names; nothing for any other text. */
    [[nodiscard]] std::optional<double> numberFromString(const QString &text) const;

private:
    std::unique_ptr<NumberFormatterPrivate> d;
};

} // namespace platform
