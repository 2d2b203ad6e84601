/*
 * Builds a crash report for an ended process, saves it at once and shows it in a window on
 * request. noteWatchedProcess() has to run while the process lives, since it records the log
 * length and executable path under the pid; make() later goes through an installed factory or
 * through makeReal(), which reads that record, fills the report and writes the file.
 * presentCrashReport() opens a window that the presenter deletes if it is still there, and the
 * completion runs when the window closes or is destroyed. The factory and the records are shared
 * by all presenters behind one mutex.
 */
#include "KTCrashReportPresenter.h"

#include <KTCrashReporter/Logging.h>

#include <KTUIKit/Application/KTConsoleLog.h>
#include <KTUIKit/Application/KTShellFolders.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Services/Workspace.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

// A process that was never noted gets these defaults, so its log is read from byte 0 and its
// executable path is empty.
struct WatchStart
{
    qint64 consoleLogLength = 0;
    QString executablePath;
};

struct State
{
    std::mutex mutex;
    KTCrashReportPresenter::Factory factory;
    std::map<qint64, WatchStart> watched;
};

State &state()
{
    static State instance;
    return instance;
}

QString localized(const QString &key)
{
    return platform::Bundle::forLibrary(u"KTCrashReporter"_s).localizedString(key);
}

/** The report window: its completion runs once, however it closes. */
class CrashReportWindow : public QWidget
{
public:
    CrashReportWindow(const QString &title, const QString &path, const QString &text, std::function<void()> completion)
        : m_completion(std::move(completion))
    {
        // The window deletes itself once closed, and the presenter's QPointer then turns null.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(title);
        auto *layout = new QVBoxLayout(this);
        auto *heading = new QLabel(title, this);
        QFont bold = heading->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.15);
        heading->setFont(bold);
        layout->addWidget(heading);
        const QFileInfo file(path);
        auto *explanation = new QLabel(
            localized(
                u"A report of the problem was saved as \u201c%1\u201d in the folder \u201c%2\u201d. It was not sent anywhere: to tell the maker about the problem, attach this file to a message."_s)
                .arg(file.fileName(), file.absolutePath()),
            this);
        explanation->setWordWrap(true);
        explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(explanation);
        auto *report = new QPlainTextEdit(this);
        report->setObjectName(u"report"_s);
        report->setReadOnly(true);
        report->setLineWrapMode(QPlainTextEdit::NoWrap);
        report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        report->setPlainText(text);
        layout->addWidget(report, 1);
        auto *buttons = new QHBoxLayout;
        auto *show = new QPushButton(localized(u"Show in Folder"_s), this);
        show->setObjectName(u"showInFolder"_s);
        show->setAutoDefault(false);
        // Copies the path, because the constructor's reference may be gone by the time of a click.
        connect(show, &QPushButton::clicked, this, [path] { platform::Workspace::showItem(QUrl::fromLocalFile(path)); });
        auto *close = new QPushButton(localized(u"Close"_s), this);
        close->setObjectName(u"close"_s);
        close->setDefault(true);
        close->setAutoDefault(true);
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        buttons->addWidget(show);
        buttons->addStretch(1);
        buttons->addWidget(close);
        layout->addLayout(buttons);
        // Return presses the default button; Escape closes, as in a dialog.
        connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
        // Only a QDialog gives its default button these keys, so a plain widget needs the
        // shortcuts; Key_Return is the main key and Key_Enter the keypad's.
        connect(new QShortcut(QKeySequence(Qt::Key_Return), this), &QShortcut::activated, close, &QPushButton::click);
        connect(new QShortcut(QKeySequence(Qt::Key_Enter), this), &QShortcut::activated, close, &QPushButton::click);
        // Room for the report's lines, within the screen (at double density too).
        QSize size(720, 560);
        // Without a screen the full size stays. An available area of 800 by 600 allows 680 by 510.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size() * 0.85);
        resize(size);
        close->setFocus();
    }
    // Covers a window destroyed without a close event, as when the presenter is deleted while it
    // is open.
    ~CrashReportWindow() override { finish(); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        // A refused close leaves the window open, so the completion must wait.
        if (event->isAccepted())
            finish();
    }

private:
    // Empties the member before calling, so the destructor after a close, or a completion that
    // leads back here, finds nothing to run.
    void finish()
    {
        if (auto completion = std::exchange(m_completion, nullptr))
            completion();
    }

    std::function<void()> m_completion;
};

} // namespace

// Deletes a window still open, which runs its completion; once a closed window has deleted itself
// the pointer is null and nothing happens.
KTCrashReportPresenter::~KTCrashReportPresenter()
{
    delete m_window.data();
}

void KTCrashReportPresenter::setFactory(Factory factory)
{
    std::lock_guard lock(state().mutex);
    state().factory = std::move(factory);
}

// Reads the file system before taking the lock. The /proc link is readable only while the process
// exists, and a second note for the same pid replaces the first.
void KTCrashReportPresenter::noteWatchedProcess(qint64 pid, const QString &consoleLogPath)
{
    WatchStart start;
    if (!consoleLogPath.isEmpty())
        start.consoleLogLength = QFileInfo(consoleLogPath).size();
    start.executablePath = QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid));
    std::lock_guard lock(state().mutex);
    state().watched[pid] = start;
}

std::unique_ptr<KTCrashReportPresenter> KTCrashReportPresenter::make(const QString &targetBundlePath, qint64 appProcessID, const QString &companyName,
    const platform::Date &limitDate, const QString &consoleLogPath, const std::optional<QUrl> &submissionURL, const std::optional<QString> &userInfo,
    const QImage &)
{
    const KTCrashReportRequest request {targetBundlePath, appProcessID, companyName, limitDate, consoleLogPath, submissionURL, userInfo};
    Factory factory;
    {
        // Copies the factory and calls it unlocked, so it may itself use setFactory() or
        // noteWatchedProcess(), which lock the same non-recursive mutex.
        std::lock_guard lock(state().mutex);
        factory = state().factory;
    }
    return factory ? factory(request) : makeReal(request);
}

std::unique_ptr<KTCrashReportPresenter> KTCrashReportPresenter::makeReal(const KTCrashReportRequest &request)
{
    WatchStart start;
    {
        std::lock_guard lock(state().mutex);
        if (const auto found = state().watched.find(request.appProcessID); found != state().watched.end())
            start = found->second;
    }
    // Matters only without a console log, where it names the application: the executable's file
    // name first, then the last part of the bundle path, then Unknown.
    const QString executableName = start.executablePath.isEmpty() ? QFileInfo(request.targetBundlePath).fileName() : QFileInfo(start.executablePath).fileName();
    const auto [folder, name] = KTCrashReportFiles::folderAndName(
        request.consoleLogPath, ktShellApplicationSupportFolderPath(QString()), executableName.isEmpty() ? u"Unknown"_s : executableName);
    // make_unique cannot reach the protected constructor.
    std::unique_ptr<KTCrashReportPresenter> presenter(new KTCrashReportPresenter);
    KTCrashReport &report = presenter->m_report;
    report.name = name;
    report.version = request.userInfo.value_or(QString());
    report.pid = request.appProcessID;
    report.executablePath = start.executablePath;
    report.company = request.companyName;
    report.launchDate = request.limitDate;
    // Taken once, so the date in the text and the one in the file name agree.
    report.endDate = platform::Date::now();
    report.consoleLog = KTCrashReportFiles::consoleLogSince(request.consoleLogPath, start.consoleLogLength, KTConsoleLogKeptLength);
    report.capture = KTCrashCapturer::take(request.appProcessID);
    const auto path = KTCrashReportFiles::save(folder, name, KTCrashReportFiles::fileName(name, report.endDate, report.pid), report.text());
    if (!path)
        return nullptr;
    presenter->m_reportPath = *path;
    return presenter;
}

QString KTCrashReportPresenter::title() const
{
    return localized(u"%1 quit unexpectedly"_s).arg(m_report.name);
}

void KTCrashReportPresenter::presentCrashReport(std::function<void()> completion)
{
    // Test hook of the end-to-end tests: the report's path and the title go to a file, and the presentation ends.
    if (const QString hook = qEnvironmentVariable("VANTREL_TEST_CRASH_PRESENTATION"); !hook.isEmpty()) {
        QFile file(hook);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write((m_reportPath + u'\n' + title() + u'\n').toUtf8());
        // Runs on a later turn of the event loop, so the completion comes after this call returns,
        // as with a window; the application as context keeps it independent of the presenter's
        // life.
        QTimer::singleShot(0, QCoreApplication::instance(), [completion = std::move(completion)] {
            if (completion)
                completion();
        });
        return;
    }
    auto *window = new CrashReportWindow(title(), m_reportPath, m_report.text(), std::move(completion));
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();
}
