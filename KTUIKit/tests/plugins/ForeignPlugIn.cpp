// A plug-in for the plug-in tests of another application's interface.

#include <KTUIKit/Application/KTPlugIn.h>

#include <QCoreApplication>
#include <QObject>

// Declares an IID other than KTPlugIn_iid in its metadata, so a loader can turn it down unloaded;
// if initialize runs after all, the testPlugInLoads count goes up.
class ForeignPlugIn : public QObject, public KTPlugIn
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.OtherInterface/1")
    Q_INTERFACES(KTPlugIn)

public:
    bool initialize() override
    {
        const QByteArray key = "testPlugInLoads";
        QCoreApplication::instance()->setProperty(key.constData(), QCoreApplication::instance()->property(key.constData()).toInt() + 1);
        return true;
    }
};

#include "ForeignPlugIn.moc"
