/*
 * Installs one plug-in file: checks its metadata, finds the plug-ins folder, asks before replacing
 * a file of the same name, copies it there and has the delegate load the copy. The file is not
 * copied until the checks and the question are passed. Failures end in reportFailure(), which
 * shows an alert and supplies the result code, while a declined replacement returns without a
 * further alert.
 */
#include "KTApplication.h"

#include "KTPlugIn.h"
#include "KTShellFolders.h"
#include "KTUserInterfaceApplicationDelegate.h"

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace
{

// System error texts may lack the period that the alert's sentence needs; one that has it is left
// alone.
QString withFinalPeriod(const QString &text)
{
    return text.endsWith(u'.') ? text : text + u'.';
}

// Copies through a temporary file beside the destination and renames it into place, so a failed copy leaves
// any earlier plug-in of that name as it was.
std::optional<QString> copyAtomically(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    while (!in.atEnd()) {
        // Pieces of 1 MiB keep a large plug-in from being held in memory whole.
        const QByteArray chunk = in.read(1 << 20);
        // An empty piece can mean the end or a read error, and only error() tells them apart.
        // Returning here drops the uncommitted QSaveFile and its temporary file with it.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return in.errorString();
        if (out.write(chunk) != chunk.size())
            return out.errorString();
    }
    // Until this call the destination is untouched.
    if (!out.commit())
        return out.errorString();
    // The source's permissions do not come along with its bytes, so they are set once the file is
    // in place. A failure here is not reported.
    QFile::setPermissions(destination, in.permissions());
    return std::nullopt;
}

int reportFailure(const QString &reason)
{
    // The reason goes in after translation, because the text with "%@" is the key that is looked
    // up.
    KTRunSimpleAlertPanel(KTUIKitLocalizedString(u"Installation Failed"_s),
        KTUIKitLocalizedString(u"There was an error while installing the plug-in: %@"_s).replace(u"%@"_s, reason));
    return KTApplication::PlugInInstallationFailed;
}

} // namespace

int KTApplication::ktInstallApplicationPlugin(const QString &path)
{
    const QFileInfo source(path);
    const QString name = source.fileName();
    // Only the last suffix goes: "tool.v2.so" is shown as "tool.v2" but installed under its full
    // name.
    const QString displayName = source.completeBaseName();

    // A plug-in is a Qt plug-in of the kit: anything else is taken for a damaged plug-in.
    QPluginLoader probe(path);
    // metaData() reads the embedded description without running any of the plug-in's code. A
    // folder or a missing file fails here as well.
    if (!source.isFile() || probe.metaData().value(u"IID"_s).toString() != QLatin1StringView(KTPlugIn_iid))
        return reportFailure(KTUIKitLocalizedString(u"The plugin appears to be corrupted."_s));

    const QString folder = ktShellApplicationPluginsFolderPath();
    if (folder.isEmpty())
        return reportFailure(withFinalPeriod(KTUIKitLocalizedString(u"The plug-ins folder could not be created"_s)));
    const QString destination = QDir(folder).filePath(name);

    if (QFileInfo::exists(destination)) {
        const QString message = KTUIKitLocalizedString(u"Do you want to replace the existing Plug-In “%@” with this one?"_s).replace(u"%@"_s, displayName);
        auto alert = ktStandardSimpleAlert(KTUIKitLocalizedString(u"Replace Plug-In"_s), message, KTUIKitLocalizedString(u"Replace"_s), std::nullopt,
            KTUIKitLocalizedString(u"Cancel"_s), std::nullopt);
        int response = KTAlertFirstButtonReturn;
        // The handler writes to a local variable through a reference, so it must run before this
        // function returns.
        displayAlert(std::move(alert), nullptr, [&response](int r) { response = r; });
        if (response == KTAlertSecondButtonReturn)
            return PlugInReplacementDeclined;
    }

    KTUserInterfaceApplicationDelegate *delegate = ktDelegate();
    // A plug-in this process already runs from that file keeps running its old code until the next start.
    const bool replacesLoadedPlugIn = delegate && delegate->loadedPlugin(destination);

    if (const std::optional<QString> error = copyAtomically(path, destination))
        return reportFailure(withFinalPeriod(*error));

    // Loading is skipped here, and the user is told to restart instead.
    if (replacesLoadedPlugIn) {
        KTRunSimpleAlertPanel(KTUIKitLocalizedString(u"Plug-in Installed"_s),
            KTUIKitLocalizedString(
                u"The plug-in “%@” was installed. Quit and reopen the application to use this version: the one loaded before runs until then."_s)
                .replace(u"%@"_s, displayName));
        return PlugInInstalled;
    }
    // The installed copy is loaded, not the file the user chose. Having no delegate counts as a
    // loading failure, and the copy stays in the folder either way.
    if (!delegate || !delegate->ktLoadPlugin(QUrl::fromLocalFile(destination)))
        return reportFailure(KTUIKitLocalizedString(u"The plug-in could not be loaded."_s));

    KTRunSimpleAlertPanel(KTUIKitLocalizedString(u"Plug-in Installed"_s),
        KTUIKitLocalizedString(u"The plug-in “%@” was successfully installed."_s).replace(u"%@"_s, displayName));
    return PlugInInstalled;
}
