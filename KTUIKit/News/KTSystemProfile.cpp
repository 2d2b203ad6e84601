/*
 * Describes the machine and the application as a list of records, then turns such a list into the
 * text of a URL query. Values come from uname, small sysfs and procfs files, the locale and the
 * bundle; helpers answer with an empty optional or string when a value can't be had, and the
 * matching record is then skipped. Only a record's key and value reach the query, while the
 * display entries are for people. Nothing is kept between calls, so each profile reads the machine
 * afresh.
 */
#include "KTSystemProfile.h"

#include <KTFoundation/System/KTSystemInformation.h>

#include <Platform/Core/Resources/Bundle.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QUrl>

#include <sys/utsname.h>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

constexpr qint64 CPUTypeX86 = 7;
constexpr qint64 CPUTypeARM = 12;
constexpr qint64 CPUTypePowerPC = 18;
// Flags combined with a base type by OR: 12 with the first gives 16777228, with the second
// 33554444.
constexpr qint64 CPUArchitecture64 = 0x01000000;
constexpr qint64 CPUArchitecture64_32 = 0x02000000;
// Small files only: the values are one line each, and a fake or odd file must not be read whole.
constexpr qint64 MaximumValueFileBytes = 64 * 1024;

QVariantMap record(const QString &key, const QString &displayKey, const QVariant &value, const QString &displayValue)
{
    return {{u"key"_s, key}, {u"displayKey"_s, displayKey}, {u"value"_s, value}, {u"displayValue"_s, displayValue}};
}

// An unopened file gives no value, while an empty one gives an empty array, so callers for whom
// empty is useless must test both.
std::optional<QByteArray> readValueFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(MaximumValueFileBytes);
    // Device-tree strings end in NUL.
    while (!bytes.isEmpty() && (bytes.back() == '\0' || bytes.back() == '\n' || bytes.back() == ' '))
        bytes.chop(1);
    return bytes;
}

QString machineName(const KTSystemHardwareSource &source)
{
    // A name set in the source wins even when it is empty, which then drops both CPU records.
    if (source.machine)
        return *source.machine;
    struct utsname names
    {
    };
    if (uname(&names) != 0)
        return QString();
    return QString::fromLocal8Bit(names.machine);
}

bool isSixtyFourBitMachine(const QString &machine)
{
    // Finds x86_64, aarch64 and ppc64le by their digits; s390x is 64-bit without saying so in its
    // name.
    return machine.contains(u"64"_s) || machine == u"s390x"_s;
}

/** The processors in a sysfs list such as "0-3,6,8-9". */
std::optional<qint64> countOfCPUList(const QByteArray &list)
{
    // For "0-3,6,8-9" the parts add 4, 1 and 2, giving 7.
    qint64 count = 0;
    for (const QByteArray &part : list.trimmed().split(',')) {
        const QList<QByteArray> ends = part.split('-');
        bool firstOk = false, lastOk = true;
        const qint64 first = ends.value(0).toLongLong(&firstOk);
        const qint64 last = ends.size() > 1 ? ends.value(1).toLongLong(&lastOk) : first;
        // One bad part rejects the whole list rather than giving a count that is too low. An empty
        // part fails as well, since it has no first number.
        if (!firstOk || !lastOk || ends.size() > 2 || last < first)
            return std::nullopt;
        count += last - first + 1;
    }
    return count > 0 ? std::optional<qint64>(count) : std::nullopt;
}

/** "MemTotal:  16303452 kB" of /proc/meminfo, in bytes. */
std::optional<double> memoryBytes(const QByteArray &meminfo)
{
    for (const QByteArray &line : meminfo.split('\n')) {
        if (!line.startsWith("MemTotal:"))
            continue;
        // Skips the nine characters of "MemTotal:" and collapses the padding, leaving the amount
        // and its unit as two fields.
        const QList<QByteArray> fields = line.mid(9).simplified().split(' ');
        bool ok = false;
        const double amount = fields.value(0).toDouble(&ok);
        if (!ok || amount <= 0)
            return std::nullopt;
        // 16303452 kB becomes 16694734848 bytes; an amount with another unit or none is taken as
        // bytes already.
        return fields.value(1) == "kB" ? amount * 1024.0 : amount;
    }
    return std::nullopt;
}

QString formatted(const char *format, double value)
{
    // "%f" in the C locale whatever the user's: the server reads a full stop.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

} // namespace

std::optional<qint64> KTSystemProfile::cpuTypeForMachine(const QString &machine)
{
    // Besides x86_64 this accepts i386 to i686. The length is tested first, which keeps the access
    // to the second character in range.
    if (machine == u"x86_64"_s
        || (machine.size() == 4 && machine.startsWith(u'i') && machine.endsWith(u"86"_s) && machine.at(1) >= u'3' && machine.at(1) <= u'6'))
        return CPUTypeX86;
    // Must come before the "arm" prefix test, which would also match arm64 and lose the 64-bit
    // flag.
    if (machine == u"aarch64"_s || machine == u"arm64"_s)
        return CPUTypeARM | CPUArchitecture64;
    if (machine.startsWith(u"arm"_s))
        return CPUTypeARM;
    if (machine.startsWith(u"ppc"_s) || machine.startsWith(u"powerpc"_s))
        return CPUTypePowerPC;
    // A machine such as riscv64 ends here: it gets no CPU type record, but still one saying that
    // it is 64-bit.
    return std::nullopt;
}

QString KTSystemProfile::cpuTypeDisplayName(qint64 cpuType)
{
    switch (cpuType) {
    case CPUTypeX86:
        return u"Intel"_s;
    case CPUTypeARM:
        return u"ARM"_s;
    case CPUTypePowerPC:
        return u"PowerPC"_s;
    case CPUTypeARM | CPUArchitecture64:
        return u"ARM64"_s;
    case CPUTypeARM | CPUArchitecture64_32:
        return u"ARM64-32"_s;
    default:
        return u"Unknown"_s;
    }
}

// The order of the appends is the order of the query, so moving a block changes the address that
// is sent.
QVariantList KTSystemProfile::systemProfileParametersForBundle(
    const platform::Bundle &bundle, const KTSystemHardwareSource &source, const QVariantList &appSpecificRecords)
{
    QVariantList records;
    const QDir sys(source.sysfsRoot);
    const QDir proc(source.procfsRoot);
    if (const std::optional<QString> version = KTSystemInformation::userFriendlySystemVersion())
        records.append(record(u"osVersion"_s, u"OS Version"_s, *version, *version));
    const QString platformName = KTSystemInformation::platformIdentifier();
    records.append(record(u"platform"_s, u"Hardware Platform"_s, platformName, platformName));

    const QString machine = machineName(source);
    if (const std::optional<qint64> cpuType = cpuTypeForMachine(machine))
        records.append(record(u"cputype"_s, u"CPU Type"_s, *cpuType, cpuTypeDisplayName(*cpuType)));
    // Width has its own record because the type number doesn't always carry it: x86_64 and i686
    // both give 7.
    if (!machine.isEmpty()) {
        const bool sixtyFour = isSixtyFourBitMachine(machine);
        records.append(record(u"cpu64bit"_s, u"CPU is 64-Bit?"_s, sixtyFour, sixtyFour ? u"Yes"_s : u"No"_s));
    }
    // No CPU subtype can be read on Linux: its record is left out as for any value that cannot be read.

    std::optional<QByteArray> model = readValueFile(sys.filePath(u"class/dmi/id/product_name"_s));
    // The device tree is the fallback for machines whose DMI product name is missing or empty.
    if (!model || model->isEmpty())
        model = readValueFile(sys.filePath(u"firmware/devicetree/base/model"_s));
    if (model && !model->isEmpty()) {
        const QString text = QString::fromUtf8(*model).trimmed();
        records.append(record(u"model"_s, u"Mac Model"_s, text, text));
    }
    if (const std::optional<QByteArray> online = readValueFile(sys.filePath(u"devices/system/cpu/online"_s))) {
        if (const std::optional<qint64> count = countOfCPUList(*online))
            records.append(record(u"ncpu"_s, u"Number of CPUs"_s, *count, QString::number(*count)));
    }
    const QStringList languages = QLocale().uiLanguages();
    if (!languages.isEmpty())
        records.append(record(u"lang"_s, u"Preferred Language"_s, languages.first(), languages.first()));
    const QString identifier = bundle.bundleIdentifier();
    if (!identifier.isEmpty())
        records.append(record(u"appID"_s, u"Application Identifier"_s, identifier, identifier));
    const QVariant version = bundle.infoValue(platform::Bundle::VersionKey);
    // The value keeps the type the bundle gave it, and only the display entry is forced to text.
    if (version.isValid() && !version.toString().isEmpty())
        records.append(record(u"appVersion"_s, u"Application Version"_s, version, version.toString()));

    if (const std::optional<QByteArray> kiloHertz = readValueFile(sys.filePath(u"devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"_s))) {
        bool ok = false;
        const qint64 value = kiloHertz->trimmed().toLongLong(&ok);
        if (ok && value > 0) {
            // The division is done in integers, so part of a megahertz is dropped: 3599999 kHz
            // gives 3599, shown as "3599.000000".
            const double megaHertz = double(value / 1000);
            records.append(record(u"cpuFreqMHz"_s, u"CPU Speed (MHz)"_s, megaHertz, formatted("%f", megaHertz)));
        }
    }
    if (const std::optional<QByteArray> meminfo = readValueFile(proc.filePath(u"meminfo"_s))) {
        if (const std::optional<double> bytes = memoryBytes(*meminfo)) {
            // The fraction is kept: 16303452 kB gives 15921.33984375, which the display entry
            // rounds to six decimals.
            const double megabytes = *bytes / 1048576.0;
            records.append(record(u"ramMB"_s, u"Memory (MB)"_s, megabytes, formatted("%f", megabytes)));
        }
    }
    // Appends the elements one by one, not the list as a single entry. Keys aren't compared, so a
    // repeated key appears twice in the query.
    records.append(appSpecificRecords);
    return records;
}

QString KTSystemProfile::queryText(const QVariant &value)
{
    // Tested by type, since a Boolean's own text would be "true" or "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"1"_s : u"0"_s;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // Below this limit a whole double converts to an integer exactly, so 8192.0 becomes
        // "8192". Infinity, NaN and larger numbers take the general format, where 1e15 reads
        // "1e+15".
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return value.toString();
}

QString KTSystemProfile::queryString(const QVariantList &records)
{
    QStringList pairs;
    for (const QVariant &entry : records) {
        // An entry that isn't a map reads as an empty one and adds a bare "=".
        const QVariantMap map = entry.toMap();
        // Each part is a query component: "&", "=", "+" and "#" would otherwise split or change the query.
        const QByteArray key = QUrl::toPercentEncoding(queryText(map.value(u"key"_s)));
        const QByteArray value = QUrl::toPercentEncoding(queryText(map.value(u"value"_s)));
        // Percent-encoded text is plain ASCII, so Latin-1 loses nothing: key "model" with value
        // "A&B 1" gives "model=A%26B%201".
        pairs.append(QString::fromLatin1(key) + u'=' + QString::fromLatin1(value));
    }
    return pairs.join(u'&');
}
