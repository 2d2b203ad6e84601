#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QPluginLoader;

/**
 * The base of every application delegate built on the kit: plug-in loading, and (with KTApplicationDelegate)
 * the launch sequence. Constructing one makes it sharedController(). Main thread only.
 */
class KTUIKIT_EXPORT KTUserInterfaceApplicationDelegate : public QObject
{
    Q_OBJECT

public:
    explicit KTUserInterfaceApplicationDelegate(QObject *parent = nullptr);
    ~KTUserInterfaceApplicationDelegate() override;

    /** The delegate constructed last (while it exists), or null. */
    static KTUserInterfaceApplicationDelegate *sharedController();
    static void setSharedController(KTUserInterfaceApplicationDelegate *controller);

    /** @name Plug-ins
     * @{ */
    /** The root objects of the loaded plug-ins, in load order; kept for the life of the process. */
    QList<QObject *> loadedPluginInstances() const { return m_loadedPluginInstances; }
    /** Loads every plug-in of the built-in folder, then of the user's "Plug-Ins" folder. */
    void ktLoadPlugIns();
    void loadPlugIns() { ktLoadPlugIns(); }
    /**
     * Loads the plug-in at \a url and keeps its root object; answers its loader, or null. A file that is no
     * plug-in of the kit (no plug-in metadata naming the kit's interface) is skipped without a log line;
     * failures to load or set up a plug-in are logged.
     */
    virtual QPluginLoader *ktLoadPlugin(const QUrl &url);
    QPluginLoader *loadPlugin(const QUrl &url) { return ktLoadPlugin(url); }
    /** The application's own plug-ins folder: "PlugIns" beside the executable. */
    virtual QString builtInPlugInsFolderPath() const;
    /** The user's plug-ins folder ("Plug-Ins" in the application support folder, created when missing). */
    virtual QString userPlugInsFolderPath() const;
    /** @} */

private:
    QList<QObject *> m_loadedPluginInstances;
};
