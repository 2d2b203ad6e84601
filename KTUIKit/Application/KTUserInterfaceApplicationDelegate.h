#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QObject>
#include <QPointer>

/**
 * The base of every application delegate built on the kit. Constructing one makes it sharedController().
 * Main thread only.
 */
class KTUIKIT_EXPORT KTUserInterfaceApplicationDelegate : public QObject
{
    Q_OBJECT

public:
    explicit KTUserInterfaceApplicationDelegate(QObject *parent = nullptr);
    ~KTUserInterfaceApplicationDelegate() override;

    /** The delegate constructed last (while it exists), or null. */
    static KTUserInterfaceApplicationDelegate *sharedController();
    static void setSharedController(KTUserInterfaceApplicationDelegate *controller);
};
