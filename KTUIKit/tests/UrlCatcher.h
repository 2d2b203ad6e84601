#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

/** While it exists, catches what the desktop would be asked to open for one URL scheme. */
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    explicit UrlCatcher(const QString &scheme)
        : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }

private:
    QString m_scheme;
};
