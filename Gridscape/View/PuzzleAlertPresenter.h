#pragma once

#include <Gridscape/gridscape_export.h>

#include <QString>

class QWidget;

/**
 * How the grid view shows its one-button alerts ("Puzzle Answers Unavailable") window-modally on its window.
 * The application's presenter is KitAlertPresenter; tests install a recording presenter.
 */
class GRIDSCAPE_EXPORT PuzzleAlertPresenter
{
public:
    virtual ~PuzzleAlertPresenter();
    /** Shows the alert over \a window without blocking; it closes with its one button. */
    virtual void presentAlert(QWidget *window, const QString &title, const QString &message) = 0;
};

/**
 * The kit's alert as a sheet on the window: the title as its headline, the message as its informative text and
 * one "OK" button (Return and Escape both close it).
 */
class GRIDSCAPE_EXPORT KitAlertPresenter final : public PuzzleAlertPresenter
{
public:
    void presentAlert(QWidget *window, const QString &title, const QString &message) override;
};
