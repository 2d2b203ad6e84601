/*
 * Reads a bundle information entry as a web address, or gives nothing.
 */
#include "AppSettings.h"

#include <Platform/Core/Resources/Bundle.h>

using namespace Qt::StringLiterals;

std::optional<QUrl> AppSettings::url(const QString &key)
{
    const QString text = platform::Bundle::mainBundle().infoValue(key).toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl address(text, QUrl::StrictMode);
    // A bare path such as feed.xml parses as valid, so host and scheme are tested too.
    if (!address.isValid() || address.host().isEmpty() || (address.scheme() != "https"_L1 && address.scheme() != "http"_L1))
        return std::nullopt;
    return address;
}
