#pragma once

#include <PlatformUI/platformui_export.h>

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace platform
{

/**
 * Manages one top-level window: builds it on first access (from the layout named windowNibName() in the
 * controller class's library, or by an override of loadWindow()), shows and closes it, and links it to its
 * document. The controller owns its window and deletes it when it goes. The window's responder chain passes
 * through the controller and its document. Main thread only.
 */
class PLATFORMUI_EXPORT WindowController : public QObject
{
    Q_OBJECT
public:
    /** A controller without a window; window() builds one from windowNibName() when it is set. */
    explicit WindowController(QObject *parent = nullptr);
    /** A controller of \a window (taking ownership of it). */
    explicit WindowController(QWidget *window, QObject *parent = nullptr);
    /** A controller whose window is the layout \a windowNibName of the controller class's library. */
    explicit WindowController(const QString &windowNibName, QObject *parent = nullptr);
    ~WindowController() override;

    /** The window, built on first access (null when there is none to build). */
    QWidget *window();
    /** Sets the window (taking ownership; the earlier one is deleted). */
    void setWindow(QWidget *window);
    /** Whether the window exists, without building it. */
    bool isWindowLoaded() const { return !m_window.isNull(); }

    /** The layout the window is built from (empty: none). */
    virtual QString windowNibName() const { return m_windowNibName; }
    /** The library whose layout is loaded: by default the one that registered the controller's class. */
    virtual QString windowNibLibrary() const;

    /** Shows the window, builds it if needed, and makes it the key window. */
    void showWindow();
    /** Hides the window (it is kept). */
    void close();

    /** The document of the window (weakly held), or null. */
    QObject *document() const { return m_document; }
    void setDocument(QObject *document);

    /** The controller of \a window, or null. */
    static WindowController *forWindow(const QWidget *window);

Q_SIGNALS:
    void windowLoaded(QWidget *window);

protected:
    /** Builds the window; by default loads the layout windowNibName() of windowNibLibrary() with this owner. */
    virtual void loadWindow();
    virtual void windowWillLoad() { }
    virtual void windowDidLoad() { }

private:
    void adoptWindow(QWidget *window);

    QString m_windowNibName;
    QPointer<QWidget> m_window;
    QPointer<QObject> m_document;
    bool m_loading = false;
};

} // namespace platform
