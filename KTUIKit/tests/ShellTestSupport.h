#pragma once

// Helpers of the shell tests: answering the alerts of application-modal sessions, and collecting log lines.

#include <KTUIKit/Alerts/KTAlertPanel.h>

#include <Platform/UI/Windows/ModalSession.h>

#include <QKeyEvent>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <mutex>

/** While it exists, answers every application-modal alert with the next key of its list and records its texts. */
class AlertAnswerer
{
public:
    explicit AlertAnswerer(QList<Qt::Key> keys)
        : m_keys(std::move(keys))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *alert = qobject_cast<KTAlertPanel *>(platform::modalWindow());
            if (!alert || !alert->isVisible() || alert == m_lastAnswered)
                return;
            m_lastAnswered = alert;
            titles << alert->messageText();
            messages << alert->informativeText();
            QTest::keyClick(alert, m_keys.isEmpty() ? Qt::Key_Return : m_keys.takeFirst());
        });
        m_timer.start();
    }

    QStringList titles;
    QStringList messages;

private:
    QList<Qt::Key> m_keys;
    QTimer m_timer;
    QPointer<KTAlertPanel> m_lastAnswered;
};

/** While it exists, collects every message logged through Qt. */
class LogCollector
{
public:
    LogCollector() { s_previous = qInstallMessageHandler(&LogCollector::handle), s_current = this; }
    ~LogCollector()
    {
        qInstallMessageHandler(s_previous);
        s_current = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current)
            s_current->lines << message;
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline LogCollector *s_current = nullptr;
};
