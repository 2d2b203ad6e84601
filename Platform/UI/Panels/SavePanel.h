#pragma once

#include <PlatformUI/platformui_export.h>

#include <QFileDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;

namespace platform
{

/**
 * The save panel of every save in the program: Qt's own file dialog (never the desktop's), which adds the
 * default suffix before it looks at the name, and asks before it replaces a file. The question names the file
 * that will really be written ("x.gif" for a typed "x"), and Cancel leaves the panel open on the same name.
 *
 * Use it as a QFileDialog: set the suffix, filters, folder and name, then exec() it or attach it as a sheet with
 * beginSavePanelSheet(); chosenFile() is the file to write once it was accepted. Main thread only.
 */
class PLATFORMUI_EXPORT SavePanel : public QFileDialog
{
    Q_OBJECT
public:
    explicit SavePanel(QWidget *parent = nullptr, const QString &title = QString());
    ~SavePanel() override;

    /** The file the panel was accepted with, the default suffix added; empty before that. */
    QString chosenFile() const;
    /** The "replace?" question while it is up (window-modal on the panel), else null. */
    QMessageBox *replaceQuestion() const;

public Q_SLOTS:
    /** Goes on as Qt's dialog does, except that an existing file is replaced only when the user says so. */
    void accept() override;

private:
    void askToReplace(const QString &path);

    QPointer<QMessageBox> m_question;
    QString m_chosenFile;
};

/**
 * Attaches \a panel to \a window as a sheet and calls \a completion once with the chosen file (empty when it was
 * cancelled), after the panel ended. The panel is deleted later.
 */
PLATFORMUI_EXPORT void beginSavePanelSheet(QWidget *window, SavePanel *panel, std::function<void(const QString &file)> completion);

} // namespace platform
