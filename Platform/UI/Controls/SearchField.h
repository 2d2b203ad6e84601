#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>

#include <functional>

class QAction;
class QMenu;

namespace platform
{

/**
 * A one-line field with the desktop's search look: a leading search icon (which opens the search menu when
 * the field has one), a clear button while there is text, and a placeholder.
 *
 * Before the field acts on Escape, Return, Enter, Tab or Shift-Tab it asks its command hook with the command's
 * name (CancelCommand, NewlineCommand, TabCommand, BacktabCommand); an answer of true means the key was handled
 * and the field does nothing more with it. Otherwise Escape clears the text (and is passed on when there was
 * none), Return and Enter emit returnPressed() and go on to the window (its default button), and Tab and
 * Shift-Tab move the focus. Main thread only.
 */
class PLATFORMUI_EXPORT SearchField : public QLineEdit
{
    Q_OBJECT
public:
    static inline const QString CancelCommand = QStringLiteral("cancelOperation:");
    static inline const QString NewlineCommand = QStringLiteral("insertNewline:");
    static inline const QString TabCommand = QStringLiteral("insertTab:");
    static inline const QString BacktabCommand = QStringLiteral("insertBacktab:");

    using CommandHandler = std::function<bool(const QString &command)>;

    explicit SearchField(QWidget *parent = nullptr);
    ~SearchField() override;

    /** The menu the search icon opens (weakly held, not owned), or null: then the icon only shows. */
    QMenu *searchMenu() const;
    void setSearchMenu(QMenu *menu);
    /** The leading icon's action: triggering it opens the search menu. */
    QAction *searchAction() const { return m_searchAction; }

    CommandHandler commandHandler() const { return m_commandHandler; }
    void setCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }

protected:
    /** Asks the command hook; true when it handled \a command. Subclasses may answer first. */
    virtual bool doCommand(const QString &command);

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateSearchIcon();
    void showSearchMenu();

    QAction *m_searchAction = nullptr;
    QPointer<QMenu> m_searchMenu;
    CommandHandler m_commandHandler;
};

} // namespace platform
