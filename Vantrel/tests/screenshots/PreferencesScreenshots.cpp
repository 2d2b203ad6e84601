// Photographs the settings window as the application shows it, for a person to judge: each tab and the sheet that
// adds a web source, in the light and the dark appearance, with a source list holding a group whose members are
// partly switched on. Run under Xvfb by scripts/screenshots; "--output <folder>" names the folder the PNGs go to.

#include <Vantrel/App/VantrelMainMenu.h>
#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <Gridscape/Preferences/StoredColorDefaults.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <KTUIKit/Application/KTAppearanceStyle.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Windows/Sheets.h>

#include <tests/support/ScreenshotSupport.h>
#include <tests/support/UserFolders.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace
{

// Builds a source in the dictionary form that the aggregator reads. Members are named by
// identifier and need entries of their own in the list.
QVariantMap source(const QString &name, const QString &identifier, bool active = true, const QStringList &members = {})
{
    QVariantMap dictionary {{kPuzzleSourceNameKey, name}, {kPuzzleSourceUniqueIdentifer, identifier},
        {kPuzzleSourceURLKey, QString(u"https://example.com/"_s + identifier + u"/%y%m%d.puz"_s)}, {kPuzzleSourceAvailableDaysKey, qint64(127)},
        {kPuzzleSourceActiveKey, active}};
    // A plain source gets no such key at all, not an empty list.
    if (!members.isEmpty())
        dictionary.insert(kPuzzleSourceChildIdentifiersKey, members);
    return dictionary;
}

void settle(int milliseconds = 250)
{
    // Queued work runs first because it may post events, which the next call delivers. The wait
    // then gives the window time to lay out and paint before it is photographed.
    platform::MainQueue::drain();
    QApplication::processEvents();
    QTest::qWait(milliseconds);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // 2 means that the run could not be set up; 1 means that a window or a picture failed.
    if (!home.isValid())
        return 2;
    // Done before the application object and the defaults are first used, so that they find the
    // temporary folders and not the user's own.
    vantrel::test::isolateUserFolders(home);
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const QString scale = QString::number(app.devicePixelRatio());

    installGridscapeServices();
    platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());
    // As the application registers it at launch.
    platform::UserDefaults::standard().registerDefaults({{u"PuzzleFolder"_s, LegacyPreferenceWindowController::defaultPuzzlesFolderPath()}});
    buildVantrelMainMenu();
    // Puzzle Club is on with two members on and Club Cryptic off, which gives the partly
    // switched-on group. The members stand in the list in their own right, since the group just
    // refers to their identifiers.
    QVariantList sources {source(u"Morning Crossword"_s, u"morning"_s), source(u"Puzzle Club"_s, u"club"_s, true, {u"mini"_s, u"daily"_s, u"cryptic"_s}),
        source(u"Club Mini"_s, u"mini"_s), source(u"Club Daily"_s, u"daily"_s), source(u"Club Cryptic"_s, u"cryptic"_s, false),
        source(u"Weekend Variety"_s, u"weekend"_s, false)};
    sources.append(PuzzleAggregator::defaultPuzzleSourceDicts());
    // The library lies inside the temporary home. Being declared after app and home, this variable
    // is destroyed before either of them.
    const auto aggregator = PuzzleAggregator::make(sources, QUrl::fromLocalFile(home.filePath(u"Library"_s)));

    auto &controller = PreferenceWindowController::sharedInstance();
    controller.setPuzzleAggregator(aggregator);
    QWidget *window = controller.window();
    const PreferencesOutlets &outlets = controller.outlets();
    bool ok = true;

    // One pass for each appearance. The window is the same in both, so each pass has to put back
    // what it changed, or it would show in the dark pictures.
    for (const auto &[style, name] : {std::pair {KTUserInterfaceAppearanceStyle::light, "light"}, std::pair {KTUserInterfaceAppearanceStyle::dark, "dark"}}) {
        ktSetDefaultAppearanceStyle(style);
        controller.updateUserInterface();
        window->move(40, 40);
        controller.showWindow();
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        for (int tab = 0; tab < outlets.tabView->count(); ++tab) {
            outlets.tabView->setCurrentIndex(tab);
            settle();
            const QString identifier = outlets.tabView->widget(tab)->property("identifier").toString().toLower();
            // The save stands before "&& ok" so that it runs even after an earlier failure; the
            // other way round, one failed picture would skip the rest.
            ok = vantrel::test::saveWindowShot(window, folder, u"preferences-%1-%2@%3x.png"_s.arg(identifier, QString::fromLatin1(name), scale)) && ok;
        }

        // The sync server's rows as Connect leaves them, connected and refused (what the server answered is set here).
        for (int tab = 0; tab < outlets.tabView->count(); ++tab) {
            // Found by identifier, so the tab's position does not matter.
            if (outlets.tabView->widget(tab)->property("identifier").toString().toLower() == u"behavior"_s)
                outlets.tabView->setCurrentIndex(tab);
        }
        outlets.syncServerField->setText(u"https://couch.example.org"_s);
        outlets.syncUserNameField->setText(u"bob"_s);
        // The second text of each pair goes into the file name and also decides how the rows are
        // set.
        for (const auto &[result, state] :
            {std::pair {u"Connected as bob."_s, "connected"}, std::pair {u"The server refused the user name or password."_s, "refused"}}) {
            // Compares the characters; == on two plain char pointers would compare addresses.
            const bool connected = QByteArrayView(state) == "connected";
            outlets.syncPasswordField->setPlaceholderText(connected ? u"Stored in your keyring"_s : QString());
            outlets.syncResultField->setText(result);
            outlets.syncPuzzlesCheckbox->setEnabled(connected);
            outlets.syncPuzzlesCheckbox->setChecked(connected);
            outlets.cloudAccountStatusField->setHidden(true);
            settle();
            ok = vantrel::test::saveWindowShot(
                     window, folder, u"preferences-behavior-sync-%1-%2@%3x.png"_s.arg(QString::fromLatin1(state), QString::fromLatin1(name), scale))
                && ok;
        }
        // Emptied so that the dark pass photographs its tabs without the example account. The
        // refused state came last and has already cleared the password placeholder and the
        // checkbox.
        outlets.syncServerField->clear();
        outlets.syncUserNameField->clear();
        outlets.syncResultField->clear();

        // The sheet belongs to the sources tab, so that tab is brought forward before the sheet
        // opens.
        controller.selectSourcesTab();
        controller.showAddHTTPSourcePanel();
        outlets.httpNameField->setText(u"Lunchtime Puzzles"_s);
        outlets.httpURLField->setText(u"example.com/lunch/%y%m%d.puz"_s);
        // Monday to Friday are ticked; the weekend boxes are not touched.
        for (QCheckBox *day : {outlets.httpMonButton, outlets.httpTueButton, outlets.httpWedButton, outlets.httpThuButton, outlets.httpFriButton})
            day->setChecked(true);
        // Longer than the default wait, to give the sheet time to open.
        settle(400);
        ok = vantrel::test::saveWindowShot(window, folder, u"preferences-add-source-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale)) && ok;
        // Cancelled and not added, so the dark pass starts from the same source list. The sheet is
        // dismissed before its window is hidden.
        controller.cancelHTTPSource();
        window->hide();
        settle();
    }
    ktSetDefaultAppearanceStyle(KTUserInterfaceAppearanceStyle::unspecified);
    // The library goes while the application object still stands: its last work runs on the main queue.
    controller.setPuzzleAggregator(nullptr);
    // The shared archive is let go here as well, while app still exists, and not left to the end
    // of the process.
    PuzzleArchive::setShared(nullptr);
    return ok ? 0 : 1;
}
