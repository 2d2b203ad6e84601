#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QtPlugin>

/**
 * What a plug-in of an application built on the kit offers: a Qt plug-in (a shared library with plug-in
 * metadata naming KTPlugIn_iid) whose root object implements this interface. The application keeps the root
 * object for the life of the process; the plug-in does its work from initialize(), for instance adding
 * commands to the Extras menu.
 */
class KTUIKIT_EXPORT KTPlugIn
{
public:
    virtual ~KTPlugIn();
    /** Sets the plug-in up once it is loaded; false when it cannot work (it is then not kept). */
    virtual bool initialize() = 0;
};

#define KTPlugIn_iid "com.fenwary.KTUIKit.PlugIn/1"
Q_DECLARE_INTERFACE(KTPlugIn, KTPlugIn_iid)
