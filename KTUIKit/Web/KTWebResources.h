#pragma once

#include <QString>

/** A script or page text of the kit's web resources (":/KTUIKitWeb/<name>"); empty, and logged, when missing. */
QString ktWebResourceText(const QString &name);
