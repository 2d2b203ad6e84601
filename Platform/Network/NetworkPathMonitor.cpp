/*
 * Reports whether the network is usable by mapping Qt's reachability onto two states. A caller can
 * ask through currentStatus(), or set one handler that gets the mapped state at each reachability
 * change until cancel() drops the connection.
 */
#include "NetworkPathMonitor.h"

#include <Platform/Network/Logging.h>

#include <QNetworkInformation>
#include <QPointer>

namespace platform
{

NetworkPathMonitor::~NetworkPathMonitor() = default;

namespace
{

NetworkPathMonitor::Status statusOf(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    // Unknown counts as usable, so a backend that cannot tell does not report the network as down.
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown:
        return NetworkPathMonitor::Status::Satisfied;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        break;
    }
    return NetworkPathMonitor::Status::Unsatisfied;
}

class SystemNetworkPathMonitor final : public NetworkPathMonitor
{
public:
    SystemNetworkPathMonitor()
    {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            qCInfo(lcPlatformNetwork) << "No network information backend: the network counts as always usable";
            // m_information stays null, which currentStatus() reads as Satisfied, and no update is
            // ever sent.
            return;
        }
        m_information = QNetworkInformation::instance();
        // The connection is tied to this object, so destroying it, in cancel() or with the
        // monitor, ends the callbacks that capture this.
        m_context = std::make_unique<QObject>();
        QObject::connect(m_information, &QNetworkInformation::reachabilityChanged, m_context.get(), [this](QNetworkInformation::Reachability reachability) {
            if (m_handler)
                m_handler(statusOf(reachability));
        });
    }

    Status currentStatus() const override { return m_information ? statusOf(m_information->reachability()) : Status::Satisfied; }
    void setUpdateHandler(std::function<void(Status)> handler) override { m_handler = std::move(handler); }
    void cancel() override
    {
        m_context.reset();
        m_handler = nullptr;
    }

private:
    QPointer<QNetworkInformation> m_information;
    std::unique_ptr<QObject> m_context;
    std::function<void(Status)> m_handler;
};

} // namespace

std::unique_ptr<NetworkPathMonitor> NetworkPathMonitor::makeSystemMonitor()
{
    return std::make_unique<SystemNetworkPathMonitor>();
}

} // namespace platform
