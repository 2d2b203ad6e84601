#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Controls/Button.h>

#include <QtGui/QIcon>

/**
 * A flat toolbar button showing one image. A template image is drawn in the button's text colour, so it
 * follows the appearance; with forceTemplateInDarkMode() a coloured image becomes a template exactly while the
 * button's effective appearance is dark, decided again at every appearance change and layout. The button
 * keeps its own copy of the image. Main thread only.
 */
class KTUIKIT_EXPORT KTDarkModeAdaptingToolbarButton : public platform::Button
{
    Q_OBJECT
public:
    explicit KTDarkModeAdaptingToolbarButton(QWidget *parent = nullptr);
    KTDarkModeAdaptingToolbarButton(const QIcon &image, bool imageIsTemplate, QWidget *parent = nullptr);
    ~KTDarkModeAdaptingToolbarButton() override;

    bool forceTemplateInDarkMode() const { return m_forceTemplateInDarkMode; }
    void setForceTemplateInDarkMode(bool force);
    /** Whether the image was a template when the button got it. */
    bool originalImageTemplateState() const { return m_originalImageTemplateState; }
    QIcon image() const { return m_image; }
    void setImage(const QIcon &image, bool isTemplate);
    /** Whether the image is drawn as a template now. */
    bool isImageTemplate() const { return m_template; }

    void layout() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateTemplateState();

    QIcon m_image;
    bool m_forceTemplateInDarkMode = false;
    bool m_originalImageTemplateState = false;
    bool m_template = false;
};
