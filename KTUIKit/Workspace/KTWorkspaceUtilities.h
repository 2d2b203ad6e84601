#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>
#include <QStringList>
#include <QUrl>

class QObject;
class QToolButton;
class QWidget;

/**
 * The file manager, the system's writing direction and the other running applications. Main thread only.
 */

/** The writing direction of the first of \a languages (BCP 47 names); left-to-right when there is none. */
KTUIKIT_EXPORT Qt::LayoutDirection ktLayoutDirectionForLanguages(const QStringList &languages);
/** The writing direction of the user's first interface language. */
KTUIKIT_EXPORT Qt::LayoutDirection systemLayoutDirection();

/**
 * Shows the item in the file manager: a folder as the root of a window (there are no packages here, so a
 * folder always opens as one), anything else selected in its folder.
 */
KTUIKIT_EXPORT void revealFileInFinder(const QUrl &url);
KTUIKIT_EXPORT void revealFileInFinder(const QString &path);

/**
 * Whether an application with the identifier is running. Only applications that own their identifier as a
 * name on the session bus can be seen.
 */
KTUIKIT_EXPORT bool ktApplicationIsRunningWithBundleIdentifier(const QString &bundleIdentifier);

/**
 * A flat, image-only button that reveals something in the file manager: the theme's "go-next" icon (the
 * kit's own arrow when the theme has none) at \a pointSize, the tool tip and accessible name "Show in File
 * Manager", fixed horizontally. A click sends \a action to \a target (or along the responder chain).
 */
KTUIKIT_EXPORT QToolButton *revealInFinderButton(double pointSize, QObject *target, const QString &action, QWidget *parent = nullptr);
/** The button's text, from the kit's workspace table. */
KTUIKIT_EXPORT QString ktRevealInFinderTitle();
