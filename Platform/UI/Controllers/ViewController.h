#pragma once

#include <PlatformUI/platformui_export.h>

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace platform
{

/**
 * Manages one view: builds it on first access from the layout nibName() of nibLibrary() (see LayoutRegistry),
 * or by an override of loadView(). The controller owns its view while the view has no parent widget; once the
 * view is placed in a widget tree, the tree owns it. Main thread only.
 */
class PLATFORMUI_EXPORT ViewController : public QObject
{
    Q_OBJECT
public:
    explicit ViewController(QObject *parent = nullptr);
    /** A controller whose view is the layout \a nibName of \a nibLibrary (empty: the controller class's library). */
    ViewController(const QString &nibName, const QString &nibLibrary, QObject *parent = nullptr);
    ~ViewController() override;

    /** The view, built on first access. */
    QWidget *view();
    /** Sets the view (taking ownership as above). */
    void setView(QWidget *view);
    bool isViewLoaded() const { return !m_view.isNull(); }
    /** Builds the view now if it does not exist yet. */
    void loadViewIfNeeded() { (void)view(); }

    /** The layout of the view (empty: none). */
    virtual QString nibName() const { return m_nibName; }
    /** The library whose layout is loaded: the one given, else the one that registered the controller's class. */
    virtual QString nibLibrary() const;

Q_SIGNALS:
    void viewLoaded(QWidget *view);

protected:
    /**
     * Builds the view: the layout nibName() of nibLibrary() when there is a name. Without a name, or when the
     * layout cannot be built, a warning is logged and the view is an empty widget.
     */
    virtual void loadView();
    virtual void viewDidLoad() { }

private:
    QString m_nibName;
    QString m_nibLibrary;
    QPointer<QWidget> m_view;
    bool m_loading = false;
};

} // namespace platform
