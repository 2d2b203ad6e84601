/*
 * Keeps the process's one crash reporter and the replaceable function that makes it, both in
 * function-local statics. install() calls that function once, passes the result its settings and
 * launches it; installed() hands out the same object without ever making one. A factory set after
 * install() therefore changes nothing for the running process.
 */
#include "KTCrashReporter.h"

#include "AppSettings.h"
#include "WatchdogCrashReporter.h"

#include <KTFoundation/System/KTAcknowledgement.h>

using namespace Qt::StringLiterals;

namespace
{
KTCrashReporter::Factory &factory()
{
    static KTCrashReporter::Factory make = [] { return std::make_unique<WatchdogCrashReporter>(); };
    return make;
}

std::unique_ptr<KTCrashReporter> &processReporter()
{
    static std::unique_ptr<KTCrashReporter> reporter;
    return reporter;
}
} // namespace

KTCrashReporter::~KTCrashReporter() = default;

QList<std::shared_ptr<KTAcknowledgement>> KTCrashReporter::acknowledgements()
{
    return {std::make_shared<KTAcknowledgement>(u"elfutils libdw"_s, u"Copyright \u00a9 the elfutils contributors."_s,
        u"<p>The crash reporter reads the stacks of a crashed process with elfutils' libdw, used under the GNU "
        "Lesser General Public License version 3 or later, or the GNU General Public License version 2 or later "
        "(LGPL-3.0-or-later or GPL-2.0-or-later).</p>"_s)};
}

void KTCrashReporter::setFactory(Factory make)
{
    // An empty function restores the default, so install() can call the factory without checking
    // it first.
    factory() = make ? std::move(make) : [] { return std::make_unique<WatchdogCrashReporter>(); };
}

KTCrashReporter &KTCrashReporter::install()
{
    std::unique_ptr<KTCrashReporter> &reporter = processReporter();
    if (reporter)
        return *reporter;
    reporter = factory()();
    // A factory may answer null. The null reporter then takes its place, so the calls below and
    // the returned reference need no check.
    if (!reporter)
        reporter = std::make_unique<NullCrashReporter>();
    reporter->setCompanyName(u"Fenwary"_s);
    // Reports are files on this computer, so the reporter starts with or without an address.
    if (const std::optional<QUrl> address = AppSettings::url(AppSettings::CrashReportURLKey))
        reporter->setHttpPostAddress(*address);
    reporter->launchReporter();
    return *reporter;
}

KTCrashReporter *KTCrashReporter::installed()
{
    return processReporter().get();
}
