#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <Platform/UI/Windows/WindowController.h>

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QLineEdit;
class QPushButton;

/**
 * The clue look-up sheet: sends a clue and the letters found so far to the clue-search service and opens the
 * result in the user's web browser. Its window is the layout "OneAcrossLookup", a dialog that the document
 * shows as a sheet on the puzzle window, 70% as wide as the window's content. The user may edit both fields
 * before searching.
 *
 * While the service's base address is unset (see VantrelUISettings::oneAcrossLookupBaseAddress()) the look-up
 * is off: isAvailable() says so, and the document disables its command. Main thread only.
 */
class VANTRELUI_EXPORT OneAcrossLookupWindowController : public platform::WindowController
{
    Q_OBJECT
public:
    /** Opens a web page (by default in the desktop's browser through QDesktopServices). */
    using URLOpener = std::function<void(const QUrl &url)>;

    /** The defaults key counting the searches made. */
    static inline const QString NumOneAcrossLookupsKey = QStringLiteral("NumOneAcrossLookups");
    /** The share of the window's content width the sheet takes. */
    static constexpr double SheetWidthFraction = 0.7;

    explicit OneAcrossLookupWindowController(QObject *parent = nullptr);
    ~OneAcrossLookupWindowController() override;

    QString windowNibName() const override { return QStringLiteral("OneAcrossLookup"); }

    /** Whether the look-up can be offered: the service's base address is set. */
    static bool isAvailable();
    /** Replaces the way pages are opened (empty: the desktop's browser). */
    static void setURLOpener(URLOpener opener);

    /** Fills the clue and pattern fields. */
    void populate(const QString &clue, const QString &pattern);
    /**
     * Shows the sheet on \a window, 70% as wide as its content and as tall as the sheet's own content;
     * documentWindow() is \a window until the sheet ends.
     */
    void beginSheetModalForWindow(QWidget *window);
    /** The window the sheet is attached to; null while it is not shown. */
    QWidget *documentWindow() const { return m_documentWindow; }
    void setDocumentWindow(QWidget *window) { m_documentWindow = window; }

    /** @name Actions
     * @{ */
    /** The search button: opens the search for the fields' texts, counts it and ends the sheet with 1. */
    void lookup();
    /** Ends the sheet with 0; nothing is counted. */
    void cancel();
    /** Opens the service's search help page. */
    void showHints();
    /** @} */

    /** The search address for the clue field's text and \a pattern (see OneAcrossLookupQuery). */
    QString buildSearchStringForPattern(const QString &pattern) const;
    /** The clue field's text as the value of the query's "c0". */
    QString searchStringForClue() const;
    /** Raises "NumOneAcrossLookups" by one (0 when absent). */
    static void incrementLookupCount();

    /** @name Outlets (made by the "OneAcrossLookup" layout)
     * @{ */
    QLineEdit *clueTF() const { return m_clueTF; }
    QLineEdit *patternTF() const { return m_patternTF; }
    QPushButton *lookupButton() const { return m_lookupButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *hintsButton() const { return m_hintsButton; }
    /** @} */

private:
    static QWidget *buildLayout(QObject *owner);
    void endSheet(int response);
    static void openURL(const QUrl &url);

    QPointer<QWidget> m_documentWindow;
    // Made by the layout and owned by the window, which the controller owns.
    QLineEdit *m_clueTF = nullptr;
    QLineEdit *m_patternTF = nullptr;
    QPushButton *m_lookupButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_hintsButton = nullptr;
};
