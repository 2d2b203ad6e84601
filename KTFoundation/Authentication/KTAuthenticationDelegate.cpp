/*
 * Defines the virtual destructor out of line, which anchors the interface's vtable here.
 */
#include "KTAuthenticationDelegate.h"

KTAuthenticationDelegate::~KTAuthenticationDelegate() = default;
