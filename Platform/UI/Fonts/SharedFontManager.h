#pragma once

#include <PlatformUI/platformui_export.h>

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

class QFontDialog;

namespace platform
{

/**
 * The program's one font manager: it sends its action ("changeFont:" unless set otherwise) to its target each time
 * the user picks another font in the font panel, and hands the font over through convertFont(). The font panel is one
 * application-wide, non-modal Qt font dialog without buttons (the desktop's dialog is modal). Qt's dialog hands over
 * whole fonts, not changes: convertFont() answers the panel's current font. Main thread only.
 */
class PLATFORMUI_EXPORT SharedFontManager : public QObject
{
    Q_OBJECT
public:
    static SharedFontManager &shared();

    QObject *target() const { return m_target; }
    void setTarget(QObject *target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }

    QFont selectedFont() const { return m_selectedFont; }
    bool isMultiple() const { return m_multiple; }
    /** The font the panel shows when it opens (or at once, when it is open); setting it sends no action. */
    void setSelectedFont(const QFont &font, bool isMultiple);
    /** The font the user picked in the panel; \a font itself while there is no panel. */
    QFont convertFont(const QFont &font) const;

    /** Shows the font panel (made on first use) with the selected font. */
    void orderFrontFontPanel();
    /** The panel, made on first use when \a create is true; null otherwise when there is none yet. */
    QFontDialog *fontPanel(bool create);

private:
    SharedFontManager() = default;
    void panelFontChanged(const QFont &font);

    QPointer<QObject> m_target;
    QString m_action = QStringLiteral("changeFont:");
    QFont m_selectedFont;
    bool m_multiple = false;
    bool m_settingFont = false;
    QPointer<QFontDialog> m_panel;
};

} // namespace platform
