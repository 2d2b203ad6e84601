#include <Platform/UI/Panels/SavePanel.h>

#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/Sheets.h>

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace platform
{

SavePanel::SavePanel(QWidget *parent, const QString &title)
    : QFileDialog(parent, title)
{
    // The desktop's dialog adds the default suffix only after it returned, so its own question about an existing
    // file looked at another name than the one written; Qt's adds it first, and the question is ours.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    connect(this, &QFileDialog::fileSelected, this, [this](const QString &file) { m_chosenFile = file; });
}

SavePanel::~SavePanel() = default;

QString SavePanel::chosenFile() const
{
    return m_chosenFile;
}

QMessageBox *SavePanel::replaceQuestion() const
{
    return m_question;
}

void SavePanel::accept()
{
    if (m_question)
        return;
    // The name with the default suffix added: the file the caller will write.
    const QString path = selectedFiles().value(0);
    const QFileInfo info(path);
    // A link is replaced by the write even when it leads nowhere.
    if (!path.isEmpty() && (info.exists() || info.isSymLink()) && !info.isDir()) {
        askToReplace(path);
        return;
    }
    QFileDialog::accept();
}

void SavePanel::askToReplace(const QString &path)
{
    const QFileInfo info(path);
    auto *question = new QMessageBox(this);
    question->setObjectName(u"SavePanelReplaceQuestion"_s);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Warning);
    question->setText(u"“%1” already exists. Do you want to replace it?"_s.arg(info.fileName()));
    question->setInformativeText(u"A file with the same name already exists in “%1”. Replacing it will overwrite its current contents."_s.arg(
        QDir::toNativeSeparators(info.dir().dirName().isEmpty() ? info.absolutePath() : info.dir().dirName())));
    QPushButton *replace = question->addButton(u"Replace"_s, QMessageBox::DestructiveRole);
    QPushButton *cancel = question->addButton(QMessageBox::Cancel);
    // Return keeps the file: replacing takes a deliberate choice.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    m_question = question;
    connect(question, &QMessageBox::finished, this, [this, question, replace] {
        const bool replaces = question->clickedButton() == replace;
        question->deleteLater();
        m_question.clear();
        if (replaces)
            QFileDialog::accept();
    });
    question->open();
}

void beginSavePanelSheet(QWidget *window, SavePanel *panel, std::function<void(const QString &file)> completion)
{
    const QPointer<SavePanel> guard(panel);
    beginSheet(window, panel, [guard, completion = std::move(completion)](int response) {
        const QString file = guard && response == ModalResponse::OK ? guard->chosenFile() : QString();
        if (guard)
            guard->deleteLater();
        if (completion)
            completion(file);
    });
}

} // namespace platform
