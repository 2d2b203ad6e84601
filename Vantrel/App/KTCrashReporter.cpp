#include "KTCrashReporter.h"

#include "AppSettings.h"

#include <KTFoundation/System/KTAcknowledgement.h>

using namespace Qt::StringLiterals;

namespace
{
KTCrashReporter::Factory &factory()
{
    static KTCrashReporter::Factory make = [] { return std::make_unique<NullCrashReporter>(); };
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
    return {};
}

void KTCrashReporter::setFactory(Factory make)
{
    factory() = make ? std::move(make) : [] { return std::make_unique<NullCrashReporter>(); };
}

KTCrashReporter &KTCrashReporter::install()
{
    std::unique_ptr<KTCrashReporter> &reporter = processReporter();
    if (reporter)
        return *reporter;
    reporter = factory()();
    if (!reporter)
        reporter = std::make_unique<NullCrashReporter>();
    reporter->setCompanyName(u"Fenwary"_s);
    // Without an address there is nowhere to send reports, so the reporter is not started.
    if (const std::optional<QUrl> address = AppSettings::url(AppSettings::CrashReportURLKey)) {
        reporter->setHttpPostAddress(*address);
        reporter->launchReporter();
    }
    return *reporter;
}

KTCrashReporter *KTCrashReporter::installed()
{
    return processReporter().get();
}
