// A plug-in for the plug-in tests: its set-up fails.

#include <KTUIKit/Application/KTPlugIn.h>

#include <QCoreApplication>
#include <QObject>

// Raises the application's testPlugInLoads property by one and then returns false, so a test can
// tell a plug-in whose initialize ran and failed from one never started.
class FailingPlugIn : public QObject, public KTPlugIn
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KTPlugIn_iid)
    Q_INTERFACES(KTPlugIn)

public:
    bool initialize() override
    {
        const QByteArray key = "testPlugInLoads";
        QCoreApplication::instance()->setProperty(key.constData(), QCoreApplication::instance()->property(key.constData()).toInt() + 1);
        return false;
    }
};

#include "FailingPlugIn.moc"
