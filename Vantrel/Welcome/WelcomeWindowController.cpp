#include "WelcomeWindowController.h"

#include "WelcomePanel.h"

#include <Vantrel/App/VantrelStrings.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WelcomeWindowController::WelcomeWindowController(QObject *parent)
    : QObject(parent)
    , m_welcomeViewController(new WelcomeViewController(this))
{
    m_window = new WelcomePanel;
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->setWindowTitle(VantrelLocalizedString(u"Welcome to Vantrel"_s));
    m_window->setViewController(m_welcomeViewController);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_welcomeViewController->view());
    m_window->resize(m_window->sizeHint());
    m_welcomeViewController->setWindowController(this);
}

WelcomeWindowController::~WelcomeWindowController()
{
    // The view controller goes first (it is a child): the panel and the view it holds follow.
    delete m_welcomeViewController;
    m_welcomeViewController = nullptr;
    delete m_window;
}

void WelcomeWindowController::setPuzzleSources(const QList<SourcePointer> &sources)
{
    m_puzzleSources = sources;
    m_welcomeViewController->setPuzzleSources(sources);
}

void WelcomeWindowController::showCentred()
{
    m_window->adjustSize();
    if (QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_welcomeViewController->puzzleSourcesOutlineView()->setFocus();
}

int WelcomeWindowController::runModal()
{
    // The caller waits here as for a dialog, but the rest of the program keeps its input: the settings, the about
    // box and the network log that the window's menu opens come in front of it and can be used.
    m_window->setWindowModality(Qt::NonModal);
    m_window->setResult(0);
    QEventLoop loop;
    connect(m_window, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(m_window, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!m_window->isVisible())
        m_window->show();
    if (m_window->isVisible())
        loop.exec(QEventLoop::DialogExec);
    return m_window ? m_window->result() : 0;
}

void WelcomeWindowController::close()
{
    if (m_window)
        m_window->close();
}
