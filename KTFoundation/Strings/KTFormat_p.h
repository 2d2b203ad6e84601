#pragma once

// A small printf-like formatter for the kit's replaceable format texts (not exported).

#include <QString>

#include <initializer_list>
#include <variant>

namespace ktformat
{

using Argument = std::variant<QString, quint64, double>;

/**
 * Fills the format's conversions in order with the arguments: "%@" and "%s" take a text, the
 * integer conversions (d, i, u, x, X with any length modifier) an integer, the floating ones
 * (f, F, e, g) a number, "%%" writes "%". A conversion whose argument is missing or of another
 * kind is written from the argument as best it can; a missing argument writes nothing. Never
 * reads beyond the arguments given, so a replaced format cannot crash.
 */
QString format(const QString &format, std::initializer_list<Argument> arguments);

} // namespace ktformat
