#pragma once

// The application object of the application tests: a KTApplication that records what it reports and asks
// of the desktop, so the tests can check it without a desktop.

#include <KTUIKit/Application/KTApplication.h>

#include <QList>

class TestApplication : public KTApplication
{
    Q_OBJECT

public:
    using KTApplication::KTApplication;

    QList<KTExceptionInfo> reported;
    int attentionRequests = 0;
    QList<int> cancelledRequests;
    bool fullScreen = false;

    bool supportsFullScreenMode() const override { return fullScreen; }
    void reportException(const KTExceptionInfo &exception) override
    {
        reported << exception;
        KTApplication::reportException(exception);
    }

protected:
    int platformRequestUserAttention(AttentionRequestType) override { return ++attentionRequests; }
    void platformCancelUserAttentionRequest(int identifier) override { cancelledRequests << identifier; }
};

/** Whether standard error went to the console log when the application was made (checked by the main). */
extern bool g_standardErrorWentToConsoleLog;

/** The application object of the test run. */
inline TestApplication &app()
{
    return *static_cast<TestApplication *>(KTApplication::ktSharedApplication());
}
