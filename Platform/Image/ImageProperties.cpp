/*
 * Tells values that mean "no value" from real property values.
 */
#include "ImageProperties.h"

namespace platform
{

bool ImageProperty::isNullProperty(const QVariant &value)
{
    return !value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

} // namespace platform
