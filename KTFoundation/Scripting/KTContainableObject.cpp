/*
 * Defines the virtual destructor out of line for the class.
 */
#include <KTFoundation/Scripting/KTContainableObject.h>

KTContainableObject::~KTContainableObject() = default;
