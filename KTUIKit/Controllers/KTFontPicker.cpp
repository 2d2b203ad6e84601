#include "KTFontPicker.h"

#include <KTUIKit/Application/KTBundleResources.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Views/KTFontSelectionSampleView.h>
#include <KTUIKit/Views/KTRestoreDefaultButton.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Fonts/FontManager.h>
#include <Platform/UI/Fonts/SharedFontManager.h>
#include <Platform/UI/Layout/ConstraintLayout.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QApplication>
#include <QEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace Qt::StringLiterals;

const QString KTFontPickerValueChangedNotification = u"KTFontPickerValueChangedNotification"_s;

namespace
{

const QString FontPickerLayoutName = u"KTFontPicker"_s;

// Whether a picker took the font manager over, and what it found there first: kept for the whole program, so that
// moving from one picker to another still gives the manager back to the target that was there before any picker.
struct FontManagerTakeOver
{
    bool tookOver = false;
    QPointer<QObject> previousTarget;
    std::optional<QString> previousAction;
};

FontManagerTakeOver &takeOver()
{
    static FontManagerTakeOver record;
    return record;
}

// The preview, the restore button (keeping its place while hidden) and the chooser button, in a row.
QWidget *buildFontPickerLayout(QObject *owner)
{
    auto *picker = qobject_cast<KTFontPicker *>(owner);
    if (!picker)
        return nullptr;
    auto *container = new platform::View();
    auto *row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *preview = new KTFontSelectionSampleView(container);
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *restore = new KTRestoreDefaultButton(container);
    restore->setAction(u"restoreDefaultFont:"_s);
    restore->setTarget(picker);
    QSizePolicy keepPlace = restore->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    restore->setSizePolicy(keepPlace);
    auto *chooser = new platform::Button(KTUIKitLocalizedString(u"Select…"_s), container);
    chooser->setAction(u"chooseNewFont:"_s);
    chooser->setTarget(picker);
    // The preview lays its content out with constraints, which then also give it its size limits (a fixed height
    // set on it would be overwritten by them): its width and height are constraints too, the height the chooser's
    // with a little room.
    if (!qobject_cast<platform::ConstraintLayout *>(preview->QWidget::layout()))
        new platform::ConstraintLayout(preview);
    platform::addConstraints(preview,
        {platform::LayoutAnchor(preview, platform::LayoutAttribute::Width).constraintGreaterThanOrEqualToConstant(120),
            platform::LayoutAnchor(preview, platform::LayoutAttribute::Height).constraintEqualToConstant(chooser->sizeHint().height() + 5)});
    row->addWidget(preview, 1, Qt::AlignVCenter);
    row->addWidget(restore, 0, Qt::AlignVCenter);
    row->addWidget(chooser, 0, Qt::AlignVCenter);
    picker->setContainerView(container);
    picker->setFontPreviewField(preview);
    picker->setRestoreDefaultButton(restore);
    picker->setFontChooserButton(chooser);
    return container;
}

} // namespace

void KTFontPicker::registerLayout()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(KTFontPicker::staticMetaObject, KTUIKitBundleName());
        platform::LayoutRegistry::registerLayout(KTUIKitBundleName(), FontPickerLayoutName, &buildFontPickerLayout);
    });
}

KTFontPicker::KTFontPicker(QWidget *parent)
    : platform::View(parent)
{
    setActionHandler(u"chooseNewFont:"_s, [this](QObject *) { chooseNewFont(); });
    setActionHandler(u"changeFont:"_s, [this](QObject *sender) { changeFont(sender); });
    setActionHandler(u"changeAttributes:"_s, [this](QObject *sender) { changeAttributes(sender); });
    setActionHandler(u"stopPickingFont:"_s, [this](QObject *) { stopPickingFont(); });
    setActionHandler(u"restoreDefaultFont:"_s, [this](QObject *) { restoreDefaultFont(); });
    registerLayout();
    QList<QWidget *> topLevel;
    if (!ktLoadNibNamed(FontPickerLayoutName, this, &topLevel) || topLevel.isEmpty() || !m_containerView) {
        // The layout is built into the kit: its absence is a build fault, not a condition to live with.
        std::fputs("Failed to load nib-based UI for KTFontPicker\n", stderr);
        std::abort();
    }
    // The container fills the picker through a plain layout: it has a Qt layout of its own, whose size a constraint
    // to the picker's edges would fight.
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_containerView);
    m_containerView->show();
    m_fontValue = platform::FontManager::systemFont(QApplication::font().pointSizeF());
    if (m_restoreDefaultButton)
        m_restoreDefaultButton->hide();
    observeWindow();
}

KTFontPicker::~KTFontPicker() = default;

void KTFontPicker::setFontValue(const QFont &font)
{
    m_fontValue = font;
    refreshDisplay();
}

void KTFontPicker::setDefaultFontValue(const std::optional<QFont> &font)
{
    m_defaultFontValue = font;
    if (m_restoreDefaultButton)
        m_restoreDefaultButton->setVisible(m_defaultFontValue && *m_defaultFontValue != m_fontValue);
}

void KTFontPicker::refreshDisplay()
{
    if (m_fontPreviewField)
        m_fontPreviewField->setFont(m_fontValue);
    if (m_restoreDefaultButton)
        m_restoreDefaultButton->setVisible(m_defaultFontValue && *m_defaultFontValue != m_fontValue);
}

void KTFontPicker::chooseNewFont()
{
    platform::SharedFontManager &manager = platform::SharedFontManager::shared();
    FontManagerTakeOver &record = takeOver();
    record.tookOver = true;
    if (!qobject_cast<KTFontPicker *>(manager.target())) {
        record.previousTarget = manager.target();
        record.previousAction = manager.action().isEmpty() ? std::nullopt : std::optional<QString>(manager.action());
    }
    manager.setTarget(this);
    manager.setAction(u"changeFont:"_s);
    manager.setSelectedFont(m_fontValue, false);
    manager.orderFrontFontPanel();
}

void KTFontPicker::changeFont(QObject *)
{
    adoptPanelFont();
}

void KTFontPicker::changeAttributes(QObject *)
{
    adoptPanelFont();
}

void KTFontPicker::adoptPanelFont()
{
    QFont font = platform::SharedFontManager::shared().convertFont(m_fontValue);
    if (font.pointSizeF() < 1)
        font = platform::FontManager::convertFontToSize(font, 1);
    setFontValue(font);
    platform::NotificationCenter::defaultCenter().post(KTFontPickerValueChangedNotification, this);
}

void KTFontPicker::stopPickingFont()
{
    platform::SharedFontManager &manager = platform::SharedFontManager::shared();
    const FontManagerTakeOver &record = takeOver();
    if (record.tookOver) {
        manager.setTarget(record.previousTarget);
        if (record.previousAction)
            manager.setAction(*record.previousAction);
    }
    if (QFontDialog *panel = manager.fontPanel(false))
        panel->hide();
}

void KTFontPicker::restoreDefaultFont()
{
    if (!m_defaultFontValue)
        return;
    setFontValue(*m_defaultFontValue);
    platform::NotificationCenter::defaultCenter().post(KTFontPickerValueChangedNotification, this);
}

bool KTFontPicker::event(QEvent *event)
{
    const bool handled = platform::View::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        observeWindow();
    return handled;
}

void KTFontPicker::observeWindow()
{
    QWidget *window = parentWidget() ? this->window() : nullptr;
    if (window == m_observedWindow)
        return;
    m_windowResignedMainObservation = {};
    m_observedWindow = window;
    if (!window)
        return;
    m_windowResignedMainObservation = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        platform::WindowDidResignMainNotification, window, [guard = QPointer(this)](const platform::Notification &) {
            if (guard)
                guard->stopPickingFont();
        });
}
