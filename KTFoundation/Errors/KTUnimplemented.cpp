/*
 * Formats both names into one fatal Qt message, which ends the process.
 */
#include <KTFoundation/Errors/KTUnimplemented.h>

#include <QtGlobal>

void ktUnimplemented(const QString &what, const QString &where)
{
    qFatal("%s in %s has not been implemented", qUtf8Printable(what), qUtf8Printable(where));
}
