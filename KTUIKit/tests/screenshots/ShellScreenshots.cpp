// Screenshots of the application shell's windows: a simple alert, a choice alert and the save alert in the
// light and the dark appearance, a choice alert as a sheet on a window, and the notification panel over a
// window. Run under Xvfb by scripts/screenshots (once per scale); the PNGs go to the folder given with --output.

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Panels/KTNotificationPanel.h>

#include <Platform/UI/Windows/Sheets.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

QString s_output;
QString s_scale;

void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

void save(QWidget *widget, const QString &name)
{
    settle();
    const QString path = QDir(s_output).filePath(name + u"-scale"_s + s_scale + u".png"_s);
    if (!widget->grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// The whole screen area around a top-level, so translucent panels show over what lies behind them.
void saveScreenArea(const QRect &area, const QString &name)
{
    settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(s_output).filePath(name + u"-scale"_s + s_scale + u".png"_s);
    if (!shot.save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

QWidget *documentWindow()
{
    auto *window = new QWidget;
    window->setWindowTitle(u"Sunday Stumper"_s);
    auto *layout = new QVBoxLayout(window);
    auto *label = new QLabel(u"A puzzle window stands here."_s, window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window->resize(640, 420);
    window->move(100, 100);
    return window;
}

void alerts(const QString &appearance)
{
    auto simple = ktStandardSimpleAlert(u"Puzzle Answers Unavailable"_s, u"This puzzle does not include its answers, so it cannot be checked or revealed."_s);
    simple->ensureButtons();
    simple->show();
    save(simple.get(), u"alert-simple-"_s + appearance);

    auto choice = ktStandardSimpleAlert(u"Reveal the whole puzzle?"_s, u"Revealing fills in every square. Your solving time will not count."_s, u"Reveal"_s,
        std::nullopt, u"Cancel"_s, std::nullopt);
    choice->show();
    save(choice.get(), u"alert-choice-"_s + appearance);

    auto saveAlert = standardSaveAlertWithHeadlineMessage(u"Do you want to save the changes made to “Sunday Stumper”?"_s);
    saveAlert->show();
    save(saveAlert.get(), u"alert-save-"_s + appearance);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"output"_s, u"Folder for the PNGs."_s, u"folder"_s});
    parser.process(app);
    s_output = parser.value(u"output"_s);
    if (s_output.isEmpty())
        s_output = QDir::currentPath();
    QDir().mkpath(s_output);
    s_scale = QString::number(qRound(qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_s).toDouble()));

    switchToLightAppearance();
    alerts(u"light"_s);
    switchToDarkAppearance();
    alerts(u"dark"_s);

    for (const QString &appearance : {u"light"_s, u"dark"_s}) {
        if (appearance == u"light"_s)
            switchToLightAppearance();
        else
            switchToDarkAppearance();
        std::unique_ptr<QWidget> window(documentWindow());
        window->show();
        settle();
        ktRunContinueOrCancelAlert(u"Check the whole puzzle?"_s, u"Incorrect letters will be marked."_s, u"Check"_s, std::nullopt, window.get(), [](bool) {});
        settle();
        saveScreenArea(window->frameGeometry().adjusted(-10, -10, 10, 10), u"alert-sheet-"_s + appearance);
        if (QWidget *sheet = platform::attachedSheet(window.get()))
            platform::endSheet(sheet, KTAlertSecondButtonReturn);

        KTNotificationPanel panel(u"The puzzle “Sunday Stumper” was added to your library."_s);
        panel.setAutodismissInterval(0);
        panel.presentNotification();
        settle();
        saveScreenArea(panel.frameGeometry().adjusted(-40, -40, 40, 40), u"notification-panel-"_s + appearance);
        panel.closePanel();
    }
    return 0;
}
