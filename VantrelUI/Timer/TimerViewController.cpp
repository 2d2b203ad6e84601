/*
 * Shows one puzzle timer and lets two buttons drive it. buildTimerView makes the widgets, hands
 * them to the controller through its outlets and wires the clicks to the controller's slots. Each
 * action first changes the timer and then calls updateTimerDisplay, which writes the time and the
 * toggle button's title from the timer's own state; the controller keeps no copy of either. The
 * layout has to be registered before the view is loaded.
 */
#include <VantrelUI/Timer/TimerViewController.h>

#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace
{

const QString library = u"VantrelUI"_s;

QWidget *buildTimerView(QObject *owner)
{
    // An owner of another type gives null here: the view is still built, but no outlets are set
    // and no clicks are wired.
    auto *controller = qobject_cast<TimerViewController *>(owner);
    auto *view = new QWidget;
    view->setObjectName(u"TimerView"_s);
    auto *layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    auto *label = new QLabel(u"0:00"_s, view);
    label->setObjectName(u"elapsedTimeTextField"_s);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for "00:00:00" so the buttons do not move as the hours appear.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(u"00:00:00"_s) + 4);
    auto *toggle = new QPushButton(VantrelUILocalizedString(u"Start"_s), view);
    toggle->setObjectName(u"toggleButton"_s);
    auto *reset = new QPushButton(VantrelUILocalizedString(u"Reset"_s), view);
    reset->setObjectName(u"resetButton"_s);
    for (QPushButton *button : {toggle, reset})
        button->setFocusPolicy(Qt::NoFocus); // the grid keeps the keyboard
    layout->addWidget(label);
    layout->addWidget(toggle);
    layout->addWidget(reset);
    if (controller) {
        controller->elapsedTimeTextField = label;
        controller->toggleButton = toggle;
        controller->resetButton = reset;
        QObject::connect(toggle, &QPushButton::clicked, controller, &TimerViewController::toggleTimer);
        QObject::connect(reset, &QPushButton::clicked, controller, &TimerViewController::resetTimer);
    }
    return view;
}

} // namespace

TimerViewController::TimerViewController(PuzzleTimer &puzzleTimer, QObject *parent)
    : platform::ViewController(u"TimerViewController"_s, library, parent)
    , m_puzzleTimer(puzzleTimer)
{
    // Makes sure the layout is known before loadViewIfNeeded needs it.
    registerLayout();
}

TimerViewController::~TimerViewController() = default;

void TimerViewController::registerLayout()
{
    // Every new controller comes through here, so a layout already registered is left alone.
    if (!platform::LayoutRegistry::hasLayout(library, u"TimerViewController"_s))
        platform::LayoutRegistry::registerLayout(library, u"TimerViewController"_s, &buildTimerView);
}

bool TimerViewController::isRunning() const
{
    return m_puzzleTimer.isRunning();
}

void TimerViewController::viewDidLoad()
{
    updateTimerDisplay();
}

void TimerViewController::startTimer()
{
    m_puzzleTimer.start();
    updateTimerDisplay();
}

void TimerViewController::pauseTimer()
{
    m_puzzleTimer.pause();
    updateTimerDisplay();
}

void TimerViewController::toggleTimer()
{
    if (m_puzzleTimer.isRunning())
        m_puzzleTimer.pause();
    else
        m_puzzleTimer.start();
    updateTimerDisplay();
}

void TimerViewController::resetTimer()
{
    m_puzzleTimer.reset();
    updateTimerDisplay();
}

void TimerViewController::updateTimerDisplay()
{
    // buildTimerView fills the outlets, so the view must be loaded before they are read.
    loadViewIfNeeded();
    Q_ASSERT(elapsedTimeTextField && toggleButton);
    // The outlets are QPointers and turn null when their widgets are deleted. In a release build
    // the assertion is gone and this return takes its place.
    if (!elapsedTimeTextField || !toggleButton)
        return;
    elapsedTimeTextField->setText(m_puzzleTimer.formattedElapsedTime());
    toggleButton->setText(VantrelUILocalizedString(m_puzzleTimer.isRunning() ? u"Pause"_s : u"Start"_s));
}
