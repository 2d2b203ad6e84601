#pragma once

#include <QString>

#include <optional>

/** Verbosity of the kit's debug log. */
enum class KTDebugLogLevel : int {
    standard = 5,
    high = 10,
};

/** The level with raw value `rawValue`, or nothing for any value other than 5 and 10. */
constexpr std::optional<KTDebugLogLevel> ktDebugLogLevelFromRawValue(int rawValue)
{
    switch (rawValue) {
    case static_cast<int>(KTDebugLogLevel::standard):
        return KTDebugLogLevel::standard;
    case static_cast<int>(KTDebugLogLevel::high):
        return KTDebugLogLevel::high;
    default:
        return std::nullopt;
    }
}

/** Debug-log entry point; release builds log nothing, so calls cost only their arguments. */
template<typename... Args>
inline void KTDebugLog(const QString &, Args &&...)
{
}

/** Debug-log entry point with a verbosity; logs nothing, as KTDebugLog. */
template<typename... Args>
inline void KTDebugLogVerbose(KTDebugLogLevel, const QString &, Args &&...)
{
}
