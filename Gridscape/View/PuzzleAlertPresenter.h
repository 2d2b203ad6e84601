#pragma once

#include <Gridscape/gridscape_export.h>

#include <QString>

class QWidget;

/**
 * How the grid view shows its one-button alerts ("Puzzle Answers Unavailable") window-modally on its window.
 * The kit's alert API will provide the application's presenter; until then MessageBoxAlertPresenter shows a
 * plain window-modal message box. Tests install a recording presenter.
 */
class GRIDSCAPE_EXPORT PuzzleAlertPresenter
{
public:
    virtual ~PuzzleAlertPresenter();
    /** Shows the alert over \a window without blocking; it closes with its one button. */
    virtual void presentAlert(QWidget *window, const QString &title, const QString &message) = 0;
};

/** The stand-in presenter: a window-modal QMessageBox with an OK button, deleted when it closes. */
class GRIDSCAPE_EXPORT MessageBoxAlertPresenter final : public PuzzleAlertPresenter
{
public:
    void presentAlert(QWidget *window, const QString &title, const QString &message) override;
};
