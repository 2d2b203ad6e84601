#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <Platform/UI/Documents/DocumentController.h>

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

/**
 * The application's document controller: puzzle files open as puzzle documents even when the desktop types
 * them only generically, and every open panel offers exactly the readable puzzle formats. It also runs
 * "Open as New", which opens puzzle files with their entries cleared. The application makes it before any
 * other so that it is the shared controller. Main thread only.
 */
class VANTRELAPP_EXPORT PuzzleDocumentController : public platform::DocumentController
{
    Q_OBJECT
public:
    /** Runs the Open as New panel; answers the chosen files, nothing when cancelled. */
    using OpenAsNewPanel = std::function<QList<QUrl>()>;
    /** Asks before entries of the named puzzles are cleared; answers whether to go on. */
    using ClearConfirmation = std::function<bool(const QStringList &puzzleNames)>;

    explicit PuzzleDocumentController(QObject *parent = nullptr);
    ~PuzzleDocumentController() override;

    /** The desktop's type when it is a puzzle type, else the puzzle type of the file's extension, else the desktop's. */
    std::optional<QString> typeForContentsOfURL(const QUrl &url, platform::Error *error = nullptr) override;
    /** The type identifiers of the readable puzzle formats: what every open panel offers. */
    static QStringList readableTypeNames();
    int runModalOpenPanel(QFileDialog &panel, const QStringList &types) override;
    void beginOpenPanel(QFileDialog &panel, const QStringList &types, std::function<void(int result)> completion) override;

    /**
     * Open as New: a panel for several puzzle files starting in the library folder; each chosen file is
     * opened, and when any of them already holds entries the user is asked once, naming them, before anything
     * is cleared (Cancel opens and clears nothing). Cleared puzzles start a new session; documents that were
     * not open yet get their windows.
     */
    void openAsNew();
    /** Open as New with the files already chosen (the panel's part left out). */
    void openAsNew(const QList<QUrl> &urls);
    void setOpenAsNewPanel(OpenAsNewPanel panel);
    void setClearConfirmation(ClearConfirmation confirmation);

private:
    void applyPanelTypes(QFileDialog &panel) const;
    OpenAsNewPanel m_openAsNewPanel;
    ClearConfirmation m_clearConfirmation;
};
