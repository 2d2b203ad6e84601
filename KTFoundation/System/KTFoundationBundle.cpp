/*
 * Finds the kit's own resources and works out paths around bundles. The path functions judge a
 * bundle by its name's suffix and report "not applicable" as an empty optional.
 */
#include <KTFoundation/System/KTFoundationBundle.h>

#include <KTFoundation/Files/KTFilePath_p.h>
#include <KTFoundation/Files/KTPathUtilities.h>

#include <Platform/Core/Resources/Bundle.h>

#include <QStringList>

using namespace Qt::StringLiterals;

const platform::Bundle &KTFoundationBundle()
{
    // The static reference is bound on the first call, and C++ makes concurrent first calls wait
    // for that.
    static const platform::Bundle &bundle = platform::Bundle::forLibrary(u"KTFoundation"_s);
    return bundle;
}

QString KTFoundationLocalizedString(const QString &key)
{
    return KTFoundationBundle().localizedString(key);
}

std::optional<QString> ktPathForSupportingCodeFolder(const QString &bundlePath)
{
    QString path = bundlePath;
    // Trailing slashes would hide the suffix: "/L/Foo.framework//" becomes "/L/Foo.framework". The
    // size check keeps a bare "/" intact.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (!path.endsWith(u".framework"_s))
        return std::nullopt;
    return ktStringByAppendingPathComponents(path, {u"Versions"_s, u"Current"_s, u"SupportingCode"_s});
}

std::optional<QString> ktPathForSupportingCodeWithName(const QString &bundlePath, const QString &name)
{
    const auto folder = ktPathForSupportingCodeFolder(bundlePath);
    if (!folder)
        return std::nullopt;
    std::error_code ec;
    // Resolves links in the part of the path that exists and appends the rest unchanged, so a name
    // that does not exist yet still gives a path. If resolving fails, the plain joined path is
    // returned instead.
    const auto resolved = std::filesystem::weakly_canonical(ktfiles::toFsPath(ktStringByAppendingPathComponents(*folder, {name})), ec);
    return ec ? ktStringByAppendingPathComponents(*folder, {name}) : ktfiles::fromFsPath(resolved);
}

std::optional<QUrl> hostAppURL(const QUrl &bundleURL)
{
    if (!bundleURL.isLocalFile())
        return std::nullopt;
    QStringList components = bundleURL.toLocalFile().split(u'/', Qt::SkipEmptyParts);
    // Drops components from the end until one ends in ".app":
    // "/Apps/Outer.app/PlugIns/Inner.appex" loses two and gives "/Apps/Outer.app". Splitting
    // removed the leading slash, so it is put back below.
    while (!components.isEmpty() && !components.last().endsWith(u".app"_s))
        components.removeLast();
    if (components.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(u'/' + components.join(u'/'));
}

std::optional<QUrl> hostAppURL()
{
    return hostAppURL(QUrl::fromLocalFile(platform::Bundle::mainBundle().bundlePath()));
}
