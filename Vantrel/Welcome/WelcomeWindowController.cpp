#include "WelcomeWindowController.h"

#include "WelcomePanel.h"

#include <Vantrel/App/VantrelStrings.h>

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
    m_window->setWindowModality(Qt::ApplicationModal);
    return m_window->exec();
}

void WelcomeWindowController::close()
{
    if (m_window)
        m_window->close();
}
