#pragma once

// Date nodes of property lists, read and written here rather than by libplist, which keeps dates as 32-bit
// whole seconds plus microseconds: it clamps moments before December 1932 or after January 2069 and drops
// the fraction of XML dates. Internal to PlatformCore.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace platform::detail
{

/**
 * The XML text of a moment, seconds since the reference date: "2024-01-05T10:30:00Z" in the proleptic
 * Gregorian calendar, with as many fraction digits as it takes to read back the same double (none for a
 * whole second, so such dates read the same everywhere). Years before 1 are astronomical (0, -1 …, written
 * with a sign) and years past 9999 take more digits. Every finite double has a text; NaN and infinities
 * have none.
 */
std::optional<QByteArray> propertyListDateText(double seconds);

/** The moment such a text names (surrounding white space and a missing "Z" are accepted); nothing otherwise. */
std::optional<double> propertyListDateFromText(QByteArrayView text);

/**
 * Replaces the contents of every date element of an XML property list with the text of a placeholder
 * date, whole seconds 0, 1, 2 … after the reference date, and returns the dates the document held in that
 * order, so that libplist only ever sees dates it can hold. Comments, CDATA sections, processing
 * instructions and the document type are skipped. Nothing when a date element holds something that is not
 * a date.
 */
std::optional<std::vector<double>> takeXMLDates(QByteArray &xml);

/**
 * The same for a binary property list: every date object of the object table gets placeholder number k
 * and the returned list holds the real value of k. Nothing when the trailer or offset table is damaged.
 */
std::optional<std::vector<double>> takeBinaryDates(QByteArray &binary);

/** Puts the real dates back into libplist's XML output, whose dates are placeholders into \a dates. */
std::optional<QByteArray> restoreXMLDates(const QByteArray &xml, const std::vector<double> &dates);

/** Puts the real dates back into libplist's binary output, whose dates are placeholders into \a dates. */
std::optional<QByteArray> restoreBinaryDates(QByteArray binary, const std::vector<double> &dates);

} // namespace platform::detail
