// A plug-in for the plug-in tests: it counts its loads on the application object.

#include <KTUIKit/Application/KTPlugIn.h>

#include <QCoreApplication>
#include <QObject>

class GoodPlugIn : public QObject, public KTPlugIn
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KTPlugIn_iid)
    Q_INTERFACES(KTPlugIn)

public:
    bool initialize() override
    {
        const QByteArray key = "testPlugInLoads";
        QCoreApplication::instance()->setProperty(key.constData(), QCoreApplication::instance()->property(key.constData()).toInt() + 1);
        return true;
    }
};

#include "GoodPlugIn.moc"
