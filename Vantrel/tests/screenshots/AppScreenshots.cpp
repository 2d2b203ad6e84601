// The program's own windows photographed on a real display (scripts/screenshots runs it under Xvfb): the
// "Updating Puzzle Library" alert part-way through bringing over an earlier library, the about box opened
// from the menu in the light and the dark appearance, and the question Open as New asks before it clears a puzzle
// that holds entries. The start-up is the program's own (VantrelApp and its
// delegate, with the web windows installed) on a home of its own.

#include <tests/support/ScreenshotSupport.h>
#include <tests/support/UserFolders.h>

#include <Vantrel/App/AppDelegate.h>
#include <Vantrel/App/PuzzleDocumentController.h>
#include <Vantrel/App/VantrelApp.h>
#include <Vantrel/App/VantrelMainMenu.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Web/KTAboutBoxController.h>
#include <KTUIKit/Web/KTWebWindowFactories.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Responders/ActionBinding.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace
{

/** An earlier library of files only: the test data's puzzles in \a folders source folders. */
void writeLegacyLibrary(int folders)
{
    const QString library = PuzzleLibraryLayout::defaultLibraryFolder().toLocalFile();
    const QDir data(QStringLiteral(VANTREL_TEST_DATA_DIR));
    const QStringList puzzles = data.entryList({u"*.puz"_s, u"*.vantrel"_s}, QDir::Files);
    for (int i = 0; i < folders; ++i) {
        const QString folder = library + u"/Source "_s + QString::number(i + 1);
        QDir().mkpath(folder);
        for (const QString &name : puzzles)
            QFile::copy(data.filePath(name), folder + u'/' + name);
    }
}

/** Photographs the migration alert once its bar has passed a third of the way. */
class PartWayShot : public QObject
{
public:
    PartWayShot(QString folder, QString name)
        : m_folder(std::move(folder))
        , m_name(std::move(name))
    {
    }
    bool taken = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *bar = qobject_cast<QProgressBar *>(watched);
        if (!bar || event->type() != QEvent::Paint || m_scheduled || bar->value() < bar->maximum() / 3)
            return false;
        m_scheduled = true;
        // After this paint has reached the screen: the next report lets timers run too.
        QPointer<QWidget> alert = bar->window();
        QTimer::singleShot(0, this, [this, alert] {
            if (alert)
                taken = vantrel::test::saveScreenArea(alert->screen(), alert->frameGeometry().adjusted(-20, -20, 20, 20), m_folder, m_name);
        });
        return false;
    }

private:
    QString m_folder;
    QString m_name;
    bool m_scheduled = false;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vantrel::test::isolateUserFolders(home);
    vantrel::test::prepareWebEngine();
    VantrelApp app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const QString scale = QString::number(app.devicePixelRatio());
    KTInstallWebWindowFactories();
    AppDelegate delegate;
    bool ok = true;

    writeLegacyLibrary(24);
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    PartWayShot shot(folder, u"migration-alert@%1x.png"_s.arg(scale));
    app.installEventFilter(&shot);
    app.startLibrary();
    app.removeEventFilter(&shot);
    if (!shot.taken) {
        std::printf("FAILED the migration alert was not photographed part-way\n");
        ok = false;
    }

    // Will-finish-launching builds the menu; the about box waits for a first window, or for the menu's item to ask
    // for it. The open panel of a plain launch is left out.
    delegate.applicationWillFinishLaunching();
    QAction *about = vantrelMenuItem(u"Vantrel"_s, u"orderFrontStandardAboutPanel:"_s);
    if (!about) {
        std::printf("FAILED no About item\n");
        return 1;
    }
    for (const auto &[style, name] : {std::pair {KTUserInterfaceAppearanceStyle::light, "light"}, {KTUserInterfaceAppearanceStyle::dark, "dark"}}) {
        ktSetDefaultAppearanceStyle(style);
        about->trigger();
        auto *controller = dynamic_cast<KTAboutBoxController *>(delegate.aboutBoxController());
        if (!controller) {
            std::printf("FAILED no about box\n");
            return 1;
        }
        QSignalSpy sized(controller->aboutBoxViewController(), &KTAboutBoxViewController::creditsSized);
        QWidget *window = controller->window();
        ok &= QTest::qWaitForWindowExposed(window);
        if (sized.isEmpty())
            sized.wait(30000);
        QTest::qWait(1500);
        ok &= vantrel::test::saveWindowShot(window, folder, u"about-box-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        window->close();
        QTest::qWait(200);
    }

    // Open as New with a solved puzzle: the question shows, is photographed and is answered Cancel.
    ktSetDefaultAppearanceStyle(KTUserInterfaceAppearanceStyle::light);
    const QString solved = home.filePath(u"Solved Puzzle.puz"_s);
    if (!QFile::copy(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/kotwords__test-solved.puz"), solved)) {
        std::printf("SKIPPED the Open as New question: no fixtures\n");
        return ok ? 0 : 1;
    }
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!question || !question->isVisible() || asked)
            return;
        asked = true;
        QTest::qWait(800);
        ok &= vantrel::test::saveWindowShot(question, folder, u"open-as-new-question@%1x.png"_s.arg(scale));
        question->reject();
    });
    poll.start(100);
    app.documentController()->openAsNew({QUrl::fromLocalFile(solved)});
    poll.stop();
    if (!asked) {
        std::printf("FAILED Open as New did not ask before clearing a solved puzzle\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
