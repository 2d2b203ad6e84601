#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

/**
 * Makes the application delegate's web windows real: the acknowledgements window becomes a
 * KTWebWindowController, the about box a KTAboutBoxController and the news window a KTNewsWindowController. A program that shows web content calls
 * this once, before it finishes launching (the delegate makes the about box at will-finish-launching).
 */
KTUIKITWEB_EXPORT void KTInstallWebWindowFactories();
