// Screenshots of the kit's prompts and panels in the light and the dark appearance: the authentication, text-input
// and choose-from-list prompts, each run modally and as a sheet on a window; the progress panel with a bar, with
// the spinning indicator and as a cancellable sheet; and the overlay input over a square of a mock grid while a
// long entry is typed. Run under Xvfb by scripts/screenshots (once per scale); the PNGs go to the folder given
// with --output.

#include <KTUIKit/Alerts/KTPresentationContext.h>
#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Overlay/KTOverlayInputViewController.h>
#include <KTUIKit/Prompts/KTAuthenticationPrompt.h>
#include <KTUIKit/Prompts/KTChooseFromListPrompt.h>
#include <KTUIKit/Prompts/KTProgressPanelController.h>
#include <KTUIKit/Prompts/KTTextInputPrompt.h>

#include <Platform/UI/Windows/Sheets.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

#include "KitScreenshotSupport.h"

using namespace Qt::StringLiterals;

namespace
{

/** Runs \a prompt modally, photographs its panel once it shows (after \a prepare), and dismisses it. */
void shootModal(KTPrompt &prompt, const QString &name, const std::function<void()> &prepare = {})
{
    QTimer::singleShot(0, qApp, [&prompt, name, prepare] {
        if (prepare)
            prepare();
        kitshots::save(prompt.promptPanel(), name);
        prompt.dismiss(0);
    });
    prompt.presentModally();
}

/** Shows \a prompt as a sheet on a document window, photographs the window, and ends the sheet. */
void shootSheet(const std::shared_ptr<KTPrompt> &prompt, const QString &name, const std::function<void()> &prepare = {})
{
    std::unique_ptr<QWidget> window(kitshots::documentWindow(460));
    window->show();
    kitshots::settle();
    prompt->presentAsModalSheet(window.get(), [](int) {});
    kitshots::settle();
    if (prepare)
        prepare();
    kitshots::saveScreenArea(window->frameGeometry().adjusted(-10, -10, 10, 10), name);
    prompt->dismiss(0);
    kitshots::settle();
}

std::shared_ptr<KTAuthenticationPrompt> authenticationPrompt()
{
    return KTAuthenticationPrompt::make(u"Sign In to Puzzle Society"_s,
        u"Puzzle Society needs the user name and password of your subscription to download today’s puzzle."_s, u"E-mail address:"_s, u"solver@example.org"_s,
        std::nullopt);
}

std::shared_ptr<KTChooseFromListPrompt> listPrompt()
{
    return KTChooseFromListPrompt::make(u"Choose the puzzle source to download from:"_s, QString(),
        {u"Apple Daily"_s, u"Apricot Weekly"_s, u"Banana Cryptics"_s, u"Cherry Tree Minis"_s, u"Crossword Club"_s, u"Daily Diagramless"_s}, std::nullopt, true,
        false, u"Choose a Source"_s);
}

/** Types into the list prompt's field so the list has narrowed. */
void typeIntoList(KTChooseFromListPrompt &prompt)
{
    KTAutocompletingTextField *field = prompt.contentController()->autocompletingField();
    field->beginEditing();
    if (QLineEdit *editor = field->currentEditor())
        QTest::keyClicks(editor, u"c"_s);
}

void prompts(const QString &appearance)
{
    auto authentication = authenticationPrompt();
    shootModal(*authentication, u"prompt-authentication-modal-"_s + appearance);
    shootSheet(authenticationPrompt(), u"prompt-authentication-sheet-"_s + appearance);

    auto textInput = KTTextInputPrompt::make(u"Name of the new puzzle folder:"_s, u"Sunday Puzzles"_s);
    shootModal(*textInput, u"prompt-text-input-modal-"_s + appearance);
    shootSheet(KTTextInputPrompt::make(u"Name of the new puzzle folder:"_s, u"Sunday Puzzles"_s), u"prompt-text-input-sheet-"_s + appearance);

    auto list = listPrompt();
    shootModal(*list, u"prompt-choose-from-list-modal-"_s + appearance);
    auto narrowed = listPrompt();
    shootSheet(narrowed, u"prompt-choose-from-list-sheet-"_s + appearance, [&narrowed] { typeIntoList(*narrowed); });
}

void progressPanels(const QString &appearance)
{
    auto bar = std::make_shared<KTProgressPanelController>(KTProgressPanelController::Bar);
    bar->startProgressPanel(u"Downloading Puzzles"_s, u"Fetching 3 of 12 from Puzzle Society…"_s, [](int) {});
    kitshots::save(bar->progressPanel(), u"progress-bar-"_s + appearance);
    bar->stopProgressSheet();

    auto spinning = std::make_shared<KTProgressPanelController>(KTProgressPanelController::Spinning);
    spinning->startProgressPanel(u"Rebuilding the Library"_s, QString(), [](int) {});
    kitshots::save(spinning->progressPanel(), u"progress-spinning-"_s + appearance);
    spinning->stopProgressSheet();

    std::unique_ptr<QWidget> window(kitshots::documentWindow(460));
    window->show();
    kitshots::settle();
    auto cancellable = std::make_shared<KTProgressPanelController>(KTProgressPanelController::Bar);
    cancellable->setUserCancellable(true);
    cancellable->startProgressPanel(u"Importing Puzzles"_s, u"Reading “Sunday Stumper.puz”"_s, window.get(), [](int) {});
    kitshots::saveScreenArea(window->frameGeometry().adjusted(-10, -10, 10, 10), u"progress-cancellable-sheet-"_s + appearance);
    cancellable->stopProgressSheet();
    kitshots::settle();
}

/** A mock grid: 9 × 7 squares, a few black, one highlighted square that the overlay floats over. */
class MockGrid : public QWidget
{
public:
    static constexpr int Cell = 40;
    static constexpr QPoint Target {3, 2};

    explicit MockGrid(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(9 * Cell + 1, 7 * Cell + 1);
        setFocusPolicy(Qt::StrongFocus);
    }
    QRect squareRect(QPoint square) const { return QRect(square.x() * Cell, square.y() * Cell, Cell, Cell); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool dark = ktIsDarkMode();
        painter.fillRect(rect(), dark ? QColor(40, 40, 40) : Qt::white);
        const QList<QPoint> blocks {{0, 0}, {8, 6}, {4, 3}, {1, 5}, {7, 1}, {2, 3}, {6, 3}};
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 9; ++column) {
                const QRect square = squareRect({column, row});
                if (blocks.contains(QPoint(column, row)))
                    painter.fillRect(square, dark ? QColor(10, 10, 10) : Qt::black);
                else if (row == Target.y())
                    painter.fillRect(square, dark ? QColor(40, 70, 110) : QColor(200, 225, 255));
                painter.setPen(dark ? QColor(110, 110, 110) : QColor(60, 60, 60));
                painter.drawRect(square);
            }
        }
        painter.fillRect(squareRect(Target).adjusted(1, 1, 0, 0), dark ? QColor(170, 140, 30) : QColor(255, 220, 90));
    }
};

void overlayInput(const QString &appearance)
{
    QDialog window;
    window.setWindowTitle(u"Sunday Stumper"_s);
    auto *grid = new MockGrid(&window);
    grid->move(20, 20);
    window.resize(grid->width() + 40, grid->height() + 40);
    window.move(100, 100);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        std::fprintf(stderr, "the window did not become active\n");
    grid->setFocus(Qt::OtherFocusReason);
    kitshots::settle();

    KTOverlayInputViewController controller;
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(26);
    const QRect square = grid->squareRect(MockGrid::Target);
    const QRectF onScreen(QRectF(square).translated(QPointF(grid->mapToGlobal(QPoint(0, 0)))));
    controller.setTextBaselineOffset(31.0);
    controller.presentInputView(onScreen, font, QString(), &window, [](KTOverlayInputViewController *, const QString &) {});
    kitshots::settle();
    if (QLineEdit *editor = controller.textField() ? controller.textField()->currentEditor() : nullptr)
        QTest::keyClicks(editor, u"STRAWBERRY"_s);
    kitshots::save(&window, u"overlay-input-long-entry-"_s + appearance);
    controller.dismissInputView();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kitshots::readArguments(app);

    for (const QString &appearance : {u"light"_s, u"dark"_s}) {
        if (appearance == u"light"_s)
            switchToLightAppearance();
        else
            switchToDarkAppearance();
        prompts(appearance);
        progressPanels(appearance);
        overlayInput(appearance);
    }
    return 0;
}
