#include <Gridscape/View/PuzzleAlertPresenter.h>

#include <QMessageBox>

PuzzleAlertPresenter::~PuzzleAlertPresenter() = default;

void MessageBoxAlertPresenter::presentAlert(QWidget *window, const QString &title, const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}
