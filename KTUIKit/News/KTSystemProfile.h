#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>
#include <QVariantList>

#include <optional>

namespace platform
{
class Bundle;
}

/**
 * Where the system profile reads the machine: the roots of sysfs and procfs and the machine name uname()
 * reports (none: ask uname). Tests point the roots at a fake tree.
 */
struct KTUIKIT_EXPORT KTSystemHardwareSource
{
    QString sysfsRoot = QStringLiteral("/sys");
    QString procfsRoot = QStringLiteral("/proc");
    std::optional<QString> machine;
};

/**
 * The description of the system and the application that the news check sends: records of four entries,
 * "key" (the query name), "displayKey" (a label for people), "value" (text, number or Boolean) and
 * "displayValue" (text), in a fixed order, each left out when its value cannot be read.
 */
class KTUIKIT_EXPORT KTSystemProfile
{
public:
    /** The records for \a bundle, read from \a source, followed by \a appSpecificRecords. */
    static QVariantList systemProfileParametersForBundle(
        const platform::Bundle &bundle, const KTSystemHardwareSource &source = {}, const QVariantList &appSpecificRecords = {});
    /** "key=value&…" with each key and value percent-encoded as a query component ("&", "=", "+", "#" too). */
    static QString queryString(const QVariantList &records);
    /** A value's text in the query: Booleans as 1 or 0, whole numbers without decimals. */
    static QString queryText(const QVariant &value);
    /** The CPU type number of a machine name (x86_64 7, aarch64 16777228…), none for a machine without one. */
    static std::optional<qint64> cpuTypeForMachine(const QString &machine);
    static QString cpuTypeDisplayName(qint64 cpuType);
};
