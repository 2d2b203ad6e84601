/*
 * Keeps the program's selected font and one lazily made font dialog in step, and tells a target
 * when the user picks another font. The change signal of the dialog leads to panelFontChanged,
 * which sends the action; the receiver then fetches the font through convertFont. A flag mutes
 * that path while the program itself sets the dialog's font.
 */
#include <Platform/UI/Fonts/SharedFontManager.h>

#include <Platform/UI/Responders/ResponderChain.h>

#include <QApplication>
#include <QFontDialog>

#include <utility>

namespace platform
{

SharedFontManager &SharedFontManager::shared()
{
    // Never deleted, so no destructor runs during static destruction, after the application object
    // may be gone.
    static SharedFontManager *manager = new SharedFontManager();
    return *manager;
}

void SharedFontManager::setSelectedFont(const QFont &font, bool isMultiple)
{
    m_selectedFont = font;
    m_multiple = isMultiple;
    if (m_panel) {
        // Showing the font is no change of the user's: no action goes out for it.
        const bool setting = std::exchange(m_settingFont, true);
        m_panel->setCurrentFont(font);
        // Puts back the former value, not false, so a nested call does not unmute an outer one.
        m_settingFont = setting;
    }
}

QFont SharedFontManager::convertFont(const QFont &font) const
{
    return m_panel ? m_panel->currentFont() : font;
}

QFontDialog *SharedFontManager::fontPanel(bool create)
{
    if (!m_panel && create) {
        auto *panel = new QFontDialog();
        panel->setOption(QFontDialog::NoButtons);
        panel->setOption(QFontDialog::DontUseNativeDialog);
        panel->setWindowTitle(QObject::tr("Fonts"));
        panel->setModal(false);
        connect(panel, &QFontDialog::currentFontChanged, this, &SharedFontManager::panelFontChanged);
        // The dialog has no parent to delete it, and a widget must go before the application does.
        // The QPointer turns null by itself.
        connect(qApp, &QCoreApplication::aboutToQuit, panel, [panel] { delete panel; });
        m_panel = panel;
        // Must follow the assignment, since the font is passed on only to a panel already in
        // m_panel.
        setSelectedFont(m_selectedFont, m_multiple);
    }
    return m_panel;
}

void SharedFontManager::orderFrontFontPanel()
{
    QFontDialog *panel = fontPanel(true);
    // The user's picks are not stored in m_selectedFont, so each opening returns the panel to the
    // program's font.
    setSelectedFont(m_selectedFont, m_multiple);
    panel->show();
    panel->raise();
}

void SharedFontManager::panelFontChanged(const QFont &)
{
    if (m_settingFont || m_action.isEmpty())
        return;
    sendAction(m_action, m_target, this);
}

} // namespace platform
