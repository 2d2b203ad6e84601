#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

/**
 * Makes the application delegate's two web windows real: the acknowledgements window becomes a
 * KTWebWindowController and the about box a KTAboutBoxController. A program that shows web content calls
 * this once, before it finishes launching (the delegate makes the about box at will-finish-launching).
 */
KTUIKITWEB_EXPORT void KTInstallWebWindowFactories();
