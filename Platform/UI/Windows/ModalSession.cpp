/*
 * Blocks the caller in a nested event loop while a modal window is up, with the running sessions
 * listed innermost last. Each session lives in its runModal() call; stopModal() or
 * modalWindowHidden() records the code and exits the loop, after which runModal() unlists the
 * session and restores the window.
 */
#include "ModalSession.h"
#include "ModalSession_p.h"

#include <Platform/UI/Application/ApplicationEventFilter_p.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QDialog>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace platform
{

namespace
{

struct Session
{
    // Becomes null if the window is deleted during the session; runModal() then skips the
    // restoring.
    QPointer<QWidget> window;
    QEventLoop *loop = nullptr;
    int code = ModalResponse::Abort;
    bool ended = false;
};

QList<Session *> &sessions()
{
    static QList<Session *> running;
    return running;
}

void endSession(Session *session, int code)
{
    // The first ending wins, so a later one cannot overwrite the code.
    if (session->ended)
        return;
    session->ended = true;
    session->code = code;
    session->loop->exit(0);
}

} // namespace

int runModal(QWidget *window)
{
    checkMainThread("runModal");
    if (!window)
        return ModalResponse::Abort;
    detail::ensureApplicationEventFilter();
    window = window->window();
    const Qt::WindowModality previousModality = window->windowModality();
    // Qt applies a new modality when a window is shown.
    if (window->isVisible())
        window->hide();
    window->setWindowModality(Qt::ApplicationModal);

    QEventLoop loop;
    Session session {window, &loop};
    // Listed only after the hide above, which modalWindowHidden() could otherwise take for the end
    // of this session.
    sessions().append(&session);
    window->show();
    window->raise();
    window->activateWindow();
    // exec() forgets an earlier exit(), so a session that ended while its window was being shown
    // must not enter the loop.
    if (!session.ended)
        loop.exec(QEventLoop::DialogExec);
    sessions().removeOne(&session);

    if (session.window) {
        session.window->hide();
        session.window->setWindowModality(previousModality);
    }
    return session.code;
}

void stopModal(int code)
{
    checkMainThread("stopModal");
    if (!sessions().isEmpty())
        endSession(sessions().last(), code);
}

void abortModal()
{
    stopModal(ModalResponse::Abort);
}

QWidget *modalWindow()
{
    for (auto it = sessions().crbegin(); it != sessions().crend(); ++it) {
        // An ended session stays listed until its runModal() resumes, so it is passed over.
        if (!(*it)->ended)
            return (*it)->window;
    }
    return nullptr;
}

namespace detail
{

void modalWindowHidden(QWidget *window)
{
    for (Session *session : std::as_const(sessions())) {
        if (session->window == window && !session->ended) {
            const auto *dialog = qobject_cast<const QDialog *>(window);
            endSession(session, dialog ? dialog->result() : ModalResponse::Abort);
        }
    }
}

} // namespace detail

} // namespace platform
