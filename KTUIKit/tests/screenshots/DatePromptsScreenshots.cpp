// Screenshots of the confirm-action prompt with its check box, the choose-date prompt in its three styles (as a
// sheet on a window and modally) and the date picker alone, in the light and the dark appearance. Run under Xvfb
// by scripts/screenshots (once per scale); the PNGs go to the folder given with --output.

#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Calendar/KTDatePicker.h>
#include <KTUIKit/Prompts/KTChooseDatePrompt.h>
#include <KTUIKit/Prompts/KTConfirmActionPrompt.h>

#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>

#include "KitScreenshotSupport.h"

using namespace Qt::StringLiterals;

namespace
{

// Shows the prompts and the date picker one at a time and saves a picture of each, first in the
// light and then in the dark appearance. main switches the appearance before shots creates its
// widgets. Sheets go through shootSheet, which runs the event loop itself between steps; modal
// prompts go through shootModal, which has to queue its capture before the blocking call. A fixed
// UTC day keeps the displayed date and time the same from run to run.
void shootModal(KTPrompt &prompt, const QString &name)
{
    // The timer fires once presentModally runs its event loop, when the panel is up. Its dismiss
    // ends that loop, so without it the call would not return; the reference to prompt stays valid
    // until then.
    QTimer::singleShot(0, qApp, [&prompt, name] {
        kitshots::saveScreenArea(prompt.promptPanel()->frameGeometry().adjusted(-10, -10, 10, 10), name);
        prompt.dismiss(0);
    });
    prompt.presentModally();
}

void shootSheet(const std::shared_ptr<KTPrompt> &prompt, const QString &name)
{
    std::unique_ptr<QWidget> window(kitshots::documentWindow(520));
    window->show();
    // The window has to be on screen with its final frame before the sheet is attached to it.
    kitshots::settle();
    prompt->presentAsModalSheet(window.get(), [](int) {});
    kitshots::settle();
    kitshots::saveScreenArea(window->frameGeometry().adjusted(-10, -10, 10, 10), name);
    prompt->dismiss(0);
    // Lets the sheet finish closing before the window under it is destroyed on return.
    kitshots::settle();
}

platform::Date sampleDay()
{
    return platform::Date::fromQDateTime(QDateTime(QDate(2024, 9, 15), QTime(9, 30), Qt::UTC));
}

std::shared_ptr<KTChooseDatePrompt> datePrompt(KTDatePicker::Style style)
{
    const platform::Date day = sampleDay();
    // The two outer dates lie 40 days before and 10 days after the sample day: 6 August and 25
    // September 2024.
    return KTChooseDatePrompt::make(
        u"Open the puzzle of the day:"_s, style, day, day.addingSeconds(-40 * 86400.0), day.addingSeconds(10 * 86400.0), u"Go to Date"_s);
}

void shots(const QString &appearance)
{
    auto confirm = KTConfirmActionPrompt::make(
        u"Delete “Sunday Stumper”?"_s, u"The puzzle and the progress you made in it are removed from the library. This cannot be undone."_s, true);
    confirm->setConfirmationButtonTitle(u"Delete"_s);
    shootSheet(confirm, u"prompt-confirm-action-sheet-"_s + appearance);

    const std::pair<KTDatePicker::Style, QString> styles[] {{KTDatePicker::Style::calendarAndText, u"calendar-and-text"_s},
        {KTDatePicker::Style::calendarOnly, u"calendar-only"_s}, {KTDatePicker::Style::textOnly, u"text-only"_s}};
    for (const auto &[style, name] : styles) {
        shootSheet(datePrompt(style), u"prompt-choose-date-"_s + name + u"-sheet-"_s + appearance);
        // The first prompt has already been dismissed, so the modal picture gets a fresh one.
        auto modal = datePrompt(style);
        shootModal(*modal, u"prompt-choose-date-"_s + name + u"-modal-"_s + appearance);
    }

    QWidget window;
    window.setWindowTitle(u"Date Picker"_s);
    auto *picker = new KTDatePicker(&window);
    picker->setHighlightsTodayDate(true);
    picker->setDatePickerElements(KTDatePickerElements::yearMonthDay | KTDatePickerElements::hourMinute);
    // Matches the UTC sample day, so the time reads 9:30 whatever zone the machine is in.
    picker->setTimeZone(platform::TimeZone::utc());
    picker->setDateValue(sampleDay());
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    platform::setTranslatesAutoresizingMaskIntoConstraints(picker, false);
    platform::addConstraints(&window,
        {LayoutAnchor(picker, LayoutAttribute::Leading).constraintEqualTo({&window, LayoutAttribute::Leading}, 16),
            LayoutAnchor(picker, LayoutAttribute::Top).constraintEqualTo({&window, LayoutAttribute::Top}, 16),
            LayoutAnchor(picker, LayoutAttribute::Width).constraintEqualToConstant(220)});
    // The width is the picker's 220 plus a margin of 16 on both sides.
    window.resize(252, 300);
    window.move(100, 100);
    window.show();
    kitshots::settle();
    kitshots::save(&window, u"date-picker-"_s + appearance);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kitshots::readArguments(app);
    for (const QString &appearance : {u"light"_s, u"dark"_s}) {
        if (appearance == u"light"_s)
            switchToLightAppearance();
        else
            switchToDarkAppearance();
        shots(appearance);
    }
    return 0;
}
