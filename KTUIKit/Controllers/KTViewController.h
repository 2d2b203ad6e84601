#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Controllers/ViewController.h>

#include <QList>
#include <QPointer>

/**
 * The kit's base of view controllers: the view comes from the layout named by nibName() (see
 * platform::LayoutRegistry) or, without a name, is an empty plain widget. It records whether its view was
 * built, and answers its window without building the view. Main thread only.
 */
class KTUIKIT_EXPORT KTViewController : public platform::ViewController
{
    Q_OBJECT
public:
    explicit KTViewController(QObject *parent = nullptr);
    KTViewController(const QString &nibName, const QString &nibLibrary, QObject *parent = nullptr);
    ~KTViewController() override;

    /** A new controller of class \a Controller (a subclass when named) with the layout name and library unchanged. */
    template<typename Controller = KTViewController>
    static Controller *viewControllerWithNibName(const QString &nibName, const QString &nibLibrary)
    {
        return new Controller(nibName, nibLibrary);
    }

    /** Whether the view was built; set once by loadView(), and settable by subclasses that build it themselves. */
    bool viewIsLoaded() const { return m_viewIsLoaded; }
    void setViewIsLoaded(bool loaded) { m_viewIsLoaded = loaded; }

    /**
     * The window showing the view: null when the view was never built (asking does not build it) or is in
     * no window (neither placed in a widget nor shown on its own).
     */
    QWidget *window() const;

protected:
    void loadView() override;

    /** Room for the top-level objects of a layout a subclass builds itself; the class never fills it. */
    QList<QPointer<QObject>> m_topLevelObjects;

private:
    bool m_viewIsLoaded = false;
};
