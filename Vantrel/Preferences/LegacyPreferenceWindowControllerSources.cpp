// The settings window's puzzle sources: the aggregator it edits, the stored list, and the sheet that adds or
// edits a web source.

#include <Vantrel/Preferences/LegacyPreferenceWindowController.h>

#include <Vantrel/App/SourcesMenu.h>
#include <Vantrel/App/VantrelStrings.h>

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <Gridscape/Preferences/GridscapeKeys.h>

#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTUIKit/Alerts/KTDefaultAlerts.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Windows/Sheets.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

// Replaces the aggregator and the observation together, then refreshes the outline and buttons
// from the new list. Passing null is allowed: it leaves no observation and an empty list. The
// stored list is not written here, only when the aggregator reports a change or the sheet is
// accepted.
void LegacyPreferenceWindowController::setPuzzleAggregator(const std::shared_ptr<PuzzleAggregator> &aggregator)
{
    // The old observation is dropped before the aggregator is replaced, so changes to the earlier
    // list no longer reach this controller.
    m_aggregatorObservation = {};
    m_puzzleAggregator = aggregator;
    // Only this aggregator's notifications are wanted, so it is given as the sender, through its
    // PuzzleAggregatorLegacy base. The QPointer covers a notification that arrives after the
    // controller has been destroyed.
    if (aggregator)
        m_aggregatorObservation
            = platform::NotificationCenter::defaultCenter().addObserver(PuzzleAggregatorLegacy::PuzzleAggregatorConfigurationChangedNotification,
                static_cast<PuzzleAggregatorLegacy *>(aggregator.get()), [self = QPointer(this)](const platform::Notification &) {
                    if (self)
                        self->puzzleAggregatorConfigurationDidChange();
                });
    reloadSourcesOutline();
    updateSourceButtons();
}

QList<std::shared_ptr<PuzzleSourceUI>> LegacyPreferenceWindowController::puzzleSources() const
{
    return m_puzzleAggregator ? m_puzzleAggregator->puzzleSources() : QList<std::shared_ptr<PuzzleSourceUI>>();
}

QList<std::shared_ptr<PuzzleSourceUI>> LegacyPreferenceWindowController::userEnabledPuzzleSources() const
{
    // The same sources as the Sources menu lists.
    return m_puzzleAggregator ? SourcesMenu::userEnabledPuzzleSources(*m_puzzleAggregator) : QList<std::shared_ptr<PuzzleSourceUI>>();
}

void LegacyPreferenceWindowController::writePuzzleSourcesToDefaults()
{
    // Without an aggregator the stored list is left alone instead of being overwritten with an
    // empty one.
    if (m_puzzleAggregator)
        platform::UserDefaults::standard().setValue(gridscape::kStoredPuzzleSourcesPropertyListKey, m_puzzleAggregator->propertyListConfiguration());
}

// The list is stored before the change is announced, so that a listener reading the defaults finds
// the new list.
void LegacyPreferenceWindowController::puzzleAggregatorConfigurationDidChange()
{
    writePuzzleSourcesToDefaults();
    reloadSourcesOutline();
    postUserPuzzleSourceListChanged();
}

void LegacyPreferenceWindowController::postUserPuzzleSourceListChanged()
{
    platform::NotificationCenter::defaultCenter().post(gridscape::kUserPuzzleSourceListChangedNote, this);
}

// This class has no outline selection of its own. Unless a derived class overrides this,
// canEditSelectedSource() is false, and edit(), duplicate() and remove() return at once.
std::shared_ptr<PuzzleSourceUI> LegacyPreferenceWindowController::selectedPuzzleSource() const
{
    return nullptr;
}

// A true result also guarantees that selectedPuzzleSource() is not null, which edit(), duplicate()
// and remove() rely on when they use it without another test.
bool LegacyPreferenceWindowController::canEditSelectedSource() const
{
    const auto source = selectedPuzzleSource();
    return source && !source->isGroupSource() && !PuzzleAggregator::isFenwaryFactorySource(source.get());
}

// MARK: The source sheet

QList<QCheckBox *> LegacyPreferenceWindowController::httpDayButtons() const
{
    // The order must stay that of dayBits, since the two are matched by index. A null checkbox
    // keeps its place in the list, so the days after it do not shift.
    return {m_outlets.httpSunButton, m_outlets.httpMonButton, m_outlets.httpTueButton, m_outlets.httpWedButton, m_outlets.httpThuButton,
        m_outlets.httpFriButton, m_outlets.httpSatButton};
}

namespace
{
// The bit of each day checkbox, Sunday first (the order of httpDayButtons()).
constexpr qint64 dayBits[] = {PuzzleSource::Sunday, PuzzleSource::Monday, PuzzleSource::Tuesday, PuzzleSource::Wednesday, PuzzleSource::Thursday,
    PuzzleSource::Friday, PuzzleSource::Saturday};
} // namespace

// A mask of Monday and Friday ticks the entries at index 1 and 5 and clears the other five.
void LegacyPreferenceWindowController::setHTTPDaysForMask(qint64 mask)
{
    const QList<QCheckBox *> buttons = httpDayButtons();
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons.at(i))
            buttons.at(i)->setChecked((mask & dayBits[i]) != 0);
}

qint64 LegacyPreferenceWindowController::maskFromHTTPDays() const
{
    qint64 mask = 0;
    const QList<QCheckBox *> buttons = httpDayButtons();
    // Each day has a bit of its own and is added at most once, so the sum equals a bitwise OR.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons.at(i) && buttons.at(i)->isChecked())
            mask += dayBits[i];
    return mask;
}

void LegacyPreferenceWindowController::deselectHTTPDays()
{
    setHTTPDaysForMask(0);
}

void LegacyPreferenceWindowController::beginSourceSheet()
{
    QDialog *sheet = m_outlets.httpSourcePanel;
    // A sheet that is already attached to a window must not be begun a second time.
    if (!sheet || platform::sheetParent(sheet))
        return;
    sheet->adjustSize();
    m_outlets.httpNameField->setFocus();
    platform::beginSheet(window(), sheet);
    m_outlets.httpNameField->setFocus();
}

// Used both to check the typed address and to produce the saved one, so the two cannot disagree.
// "host:8080/x" has no scheme and gets the prefix, "HTTPS" at the start becomes "https", and
// "ftp:" or "mailto:" gives nothing. Only the scheme is changed to lower case; the rest keeps its
// case, as paths can depend on it.
std::optional<QString> LegacyPreferenceWindowController::webAddressTemplate(const QString &typed)
{
    const QString text = typed.trimmed();
    // A scheme is letters before a colon; "host:8080" has digits after its colon and is a host without a scheme.
    static const QRegularExpression scheme(u"^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d)"_s);
    QString address = text;
    if (const QRegularExpressionMatch match = scheme.match(text); match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name != u"http"_s && name != u"https"_s)
            return std::nullopt;
        // Saved in lower case, as the downloads recognise it.
        address.replace(0, name.size(), name);
    } else {
        // Empty input becomes the bare prefix here and is then refused by the check below, as no
        // server name follows it.
        address.prepend(gridscape::HTTPPrefix);
    }
    // Something must name the server between "//" and the path.
    static const QRegularExpression web(u"^https?://[^/?#\\s]+"_s, QRegularExpression::CaseInsensitiveOption);
    if (!web.match(address).hasMatch())
        return std::nullopt;
    return address;
}

void LegacyPreferenceWindowController::validateHTTPSourceSheet()
{
    if (!m_outlets.httpOKButton)
        return;
    const QString typed = m_outlets.httpURLField->text().trimmed();
    const bool addressAccepted = webAddressTemplate(typed).has_value();
    // A name of spaces alone counts as empty, and a mask of 0 means that no day is ticked.
    const bool complete = !m_outlets.httpNameField->text().trimmed().isEmpty() && addressAccepted && maskFromHTTPDays() != 0;
    m_outlets.httpOKButton->setEnabled(complete);
    // Said only once something is typed: an empty field needs no telling. The sheet fits itself to the line.
    const bool refused = !typed.isEmpty() && !addressAccepted;
    // True only when the message has to change. For a refused address the hidden line is shown
    // once, further typing changes nothing while it stays refused, and clearing the field hides it
    // again. isHidden() is used because the sheet may not be on screen yet, when isVisible() would
    // be false in any case.
    if (m_outlets.httpURLMessageField && m_outlets.httpURLMessageField->isHidden() == refused) {
        m_outlets.httpURLMessageField->setVisible(refused);
        if (m_outlets.httpSourcePanel)
            m_outlets.httpSourcePanel->adjustSize();
    }
}

void LegacyPreferenceWindowController::showAddHTTPSourcePanel()
{
    (void)window();
    // The window was asked for first because the outlets used from here on are null until it is
    // loaded.
    m_outlets.httpNameField->clear();
    m_outlets.httpURLField->clear();
    // Most sources publish every day: the days start ticked, so a source never ends up without one.
    setHTTPDaysForMask(PuzzleSource::EveryDay);
    m_outlets.oWebSourcePuzzleFormatButton->setCurrentIndex(m_outlets.oWebSourcePuzzleFormatButton->findData(0));
    // Tells okHTTPSource() to add a new source. It is set at each opening, so a value left from an
    // earlier edit does not matter.
    m_editing = false;
    // Run before the sheet appears, so that it opens with OK disabled: the name and address are
    // still empty.
    validateHTTPSourceSheet();
    beginSourceSheet();
}

void LegacyPreferenceWindowController::edit()
{
    if (!canEditSelectedSource())
        return;
    const auto source = selectedPuzzleSource();
    m_outlets.httpNameField->setText(source->sourceName());
    m_outlets.httpURLField->setText(source->downloadURLTemplate());
    setHTTPDaysForMask(source->expectedPuzzleDays());
    m_outlets.oWebSourcePuzzleFormatButton->setCurrentIndex(m_outlets.oWebSourcePuzzleFormatButton->findData(source->puzzleFileFormat()));
    // okHTTPSource() will now change the selected source instead of adding one. Nothing is written
    // to the source until then, so cancelling needs no undo.
    m_editing = true;
    validateHTTPSourceSheet();
    beginSourceSheet();
}

void LegacyPreferenceWindowController::okHTTPSource()
{
    // The fields are checked again here, so that the result does not depend on an earlier run of
    // the validation.
    validateHTTPSourceSheet();
    if (m_outlets.httpOKButton && !m_outlets.httpOKButton->isEnabled())
        return;
    QDialog *sheet = m_outlets.httpSourcePanel;
    // The sheet is closed before the source is touched. Its fields keep their contents when
    // hidden, so they can still be read below.
    if (sheet && platform::sheetParent(sheet))
        platform::endSheet(sheet, QDialog::Accepted);
    if (sheet)
        sheet->hide();
    if (!m_puzzleAggregator)
        return;

    const QString urlTemplate = webAddressTemplate(m_outlets.httpURLField->text()).value_or(QString());
    const qint32 format = m_outlets.oWebSourcePuzzleFormatButton->currentData().toInt();
    std::shared_ptr<PuzzleSourceUI> source;
    if (m_editing) {
        // The selection is read again at this point, not remembered from edit(); if it has gone,
        // nothing is changed.
        source = selectedPuzzleSource();
        if (!source)
            return;
        source->setSourceName(m_outlets.httpNameField->text());
        source->setExpectedPuzzleDays(maskFromHTTPDays());
        source->setDownloadURLTemplate(urlTemplate);
        source->setPuzzleFileFormat(format);
        postUserPuzzleSourceListChanged();
    } else {
        // The name is kept as typed: the library turns any name into a safe folder name of its own.
        source = PuzzleSourceUI::puzzleSourceWithName(m_outlets.httpNameField->text(), urlTemplate, maskFromHTTPDays());
        source->setPuzzleFileFormat(format);
        m_puzzleAggregator->addPuzzleSource(source, true);
    }
    writePuzzleSourcesToDefaults();
    // The icon is cleared before the favicon is requested, so that one belonging to the previous
    // address does not stay.
    source->setImage(QIcon());
    m_puzzleAggregator->downloadFaviconIfNeeded(source);
    reloadSourcesOutline();
}

void LegacyPreferenceWindowController::cancelHTTPSource()
{
    QDialog *sheet = m_outlets.httpSourcePanel;
    if (sheet && platform::sheetParent(sheet))
        platform::endSheet(sheet, QDialog::Rejected);
    if (sheet)
        sheet->hide();
}

void LegacyPreferenceWindowController::duplicate()
{
    if (!canEditSelectedSource() || !m_puzzleAggregator)
        return;
    const auto original = selectedPuzzleSource();
    // The cast gives null when the copy is not a PuzzleSourceUI, and then nothing is added.
    auto copy = std::dynamic_pointer_cast<PuzzleSourceUI>(original->mutableCopy());
    if (!copy)
        return;
    // A source shown as "Daily" gives "Copy of Daily". The configured display name copied from the
    // original is removed, so that it does not stand in for this new name.
    copy->setSourceName(VantrelLocalizedString(u"Copy of %1"_s).arg(original->displayName()));
    copy->setConfiguredDisplayName(std::nullopt);
    // remove() can look a source up by its identifier, so the copy needs one of its own to be told
    // apart from the original.
    copy->setUniqueIdentifier(ktUniqueIdentifierString());
    m_puzzleAggregator->addPuzzleSource(copy, true);
}

void LegacyPreferenceWindowController::remove()
{
    if (!canEditSelectedSource() || !m_puzzleAggregator)
        return;
    // The answer comes later, when the list may have changed. The weak pointer does not keep a
    // dropped source alive, and the identifier finds the source again if its object has been
    // replaced meanwhile. If neither finds one, nothing is removed.
    const std::weak_ptr<PuzzleSourceUI> source = selectedPuzzleSource();
    const QString identifier = selectedPuzzleSource()->uniqueIdentifier();
    ktRunSimpleChoicePanel(VantrelLocalizedString(u"Remove Source"_s),
        VantrelLocalizedString(u"Are you sure you want to remove the selected source? This operation cannot be undone."_s), VantrelLocalizedString(u"OK"_s),
        std::nullopt, VantrelLocalizedString(u"Cancel"_s), std::nullopt, window(), [self = QPointer(this), source, identifier](int response) {
            if (!self || response != KTAlertFirstButtonReturn || !self->m_puzzleAggregator)
                return;
            auto removed = source.lock();
            if (!removed)
                removed = self->m_puzzleAggregator->puzzleSource(identifier);
            if (removed)
                self->m_puzzleAggregator->removePuzzleSource(removed, true);
        });
}
