#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QPointer>

#include <memory>

namespace platform
{
struct KeyEvent;
}

class KTPostedKeyEventFilter;

/** What a posted-key event filter asks about each key event. */
class KTUIKIT_EXPORT KTPostedKeyEventFilterDelegate
{
public:
    virtual ~KTPostedKeyEventFilterDelegate();
    /** Answers true to let \a event go on unchanged, false to remove it (no later filter sees it then). */
    virtual bool eventFilterWillDeliverEvent(KTPostedKeyEventFilter &filter, const platform::KeyEvent &event) = 0;
};

/**
 * Sees, and may remove, every key press and release the application receives before it reaches its widget or a
 * shortcut, also while a menu is open. Any number of filters may live at once; they are asked in the order they
 * were made, and a removed event goes no further. One application-wide hook serves them all, installed with the
 * first filter and kept for the rest of the process.
 *
 * The delegate is a QObject implementing KTPostedKeyEventFilterDelegate, held weakly: a filter whose delegate is
 * gone lets every event through. Main thread only.
 */
class KTUIKIT_EXPORT KTPostedKeyEventFilter
{
public:
    /** A filter asking \a delegate; null (logged) when the hook cannot be installed, as without a QApplication. */
    [[nodiscard]] static std::shared_ptr<KTPostedKeyEventFilter> make(QObject *delegate);
    ~KTPostedKeyEventFilter();
    KTPostedKeyEventFilter(const KTPostedKeyEventFilter &) = delete;
    KTPostedKeyEventFilter &operator=(const KTPostedKeyEventFilter &) = delete;

    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    /** How many filters are registered, counting those gone whose entries the main queue has not pruned yet. */
    static int registeredFilterCount();

private:
    explicit KTPostedKeyEventFilter(QObject *delegate);

    QPointer<QObject> m_delegate;
};
