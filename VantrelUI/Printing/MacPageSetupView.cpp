/*
 * Adds the grid's position and a dictionary form to the print options, and builds the view with
 * its controls in code. buildLayout creates the view, whose constructor stores the defaults, then
 * makes controls showing the same defaults, fills the outlets, calls awakeFromLayout and passes
 * the finished view to the owner. configurationDictionary writes the options under fixed keys, and
 * setConfigurationDictionary sends the entries of a matching type back through the setters, so
 * controls and listeners follow. Defaults appear both in the constructor and in buildLayout and
 * have to agree.
 */
#include <VantrelUI/Printing/MacPageSetupView.h>

#include <VantrelUI/Logging.h>
#include <VantrelUI/Printing/PageLayoutOwner.h>
#include <VantrelUI/Printing/PrintOptionSlider.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <KTFoundation/Errors/KTException.h>

#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// Strict on purpose of type: the number 1 or the text "true" would convert to a Boolean but is not
// accepted as one.
bool isBool(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool;
}

// A number other than a Boolean (a stored Boolean is not a grey level).
std::optional<double> numberValue(const QVariant &value)
{
    // Text such as "0.5" ends in the default case, and so does the invalid QVariant that a missing
    // key gives, so callers need no separate check for presence.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// The label has no parent yet; adding it to the view's layout gives it one.
QLabel *sectionLabel(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

MacPageSetupView::MacPageSetupView(const QRect &frame, QWidget *parent)
    : CrosswordPageSetupView(parent)
{
    setGeometry(frame);
    setObjectName(LayoutName);
    // 4 is the id of the "Bottom right" button in buildLayout. The group doesn't exist yet, so
    // this just stores the number.
    setGridLayoutPosition(4);
    // Control-held options only take effect once the layout has made their controls (it makes them with
    // these same values); the variable-held ones are stored here.
    setHasClues(true);
    setPrintsPuzzleGrid(true);
    setHasLetters(true);
    setHasSolution(false);
    setInkValue(0);
    setInkValueForText(0);
    // No slider exists to keep this 0.65, so buildLayout sets it again on the slider itself. A new
    // default has to go in both places.
    setGridSizePriority(0.65);
    setClueSizePriority(0);
    setForceFitToSinglePage(false);
    setUsesSeparatePages(false);
    // The base class doesn't know this signal, so it is joined to the preview signal here.
    connect(this, &MacPageSetupView::gridLayoutPositionDidChange, this, &CrosswordPageSetupView::previewAffectingValueChanged);
}

MacPageSetupView::~MacPageSetupView() = default;

void MacPageSetupView::setGridLayoutPosition(int position)
{
    m_gridLayoutPosition = position;
    // button() returns null for an id that no button has; the checked button then stays as it was.
    if (gridLayoutRadioButtons) {
        if (QAbstractButton *button = gridLayoutRadioButtons->button(position))
            button->setChecked(true);
    }
    Q_EMIT gridLayoutPositionDidChange(position);
}

void MacPageSetupView::takePuzzleGridLayoutChange(QObject *sender)
{
    auto *group = qobject_cast<QButtonGroup *>(sender);
    // A sender that isn't a button group gives -1, and so does a group with nothing checked; both
    // raise the error below.
    const int tag = group ? group->checkedId() : -1;
    if (!group || tag < 0 || tag > 5)
        ktRaiseProgrammerErrorExceptionWithDescription(u"Asked to take grid layout change with unexpected values"_s);
    setGridLayoutPosition(tag);
}

// The value types match what setConfigurationDictionary accepts: Booleans, a 64-bit integer for
// the position and doubles for the sliders. Before the controls exist, the options they hold are
// written as false or 0.
QVariantMap MacPageSetupView::configurationDictionary() const
{
    return {
        {ShowCluesKey, hasClues()},
        {ShowGridKey, printsPuzzleGrid()},
        {ShowUserLettersKey, hasLetters()},
        {ShowSolutionLettersKey, hasSolution()},
        {ForceFitToSinglePageKey, forceFitToSinglePage()},
        {UseSeparatePagesKey, usesSeparatePages()},
        {GridLayoutPositionKey, qint64(gridLayoutPosition())},
        {PrinterInkGreyValueKey, inkValue()},
        {PrinterInkGreyValueCluesKey, inkValueForText()},
        {ClueSizePriorityKey, clueSizePriority()},
        {GridSizePriorityKey, gridSizePriority()},
    };
}

// Keys that are missing, unknown or of the wrong type leave their option unchanged, so a partial
// dictionary is fine. The position comes first because it can also switch the grid, and an
// explicit grid entry, applied in the loop below, must have the last word.
void MacPageSetupView::setConfigurationDictionary(const QVariantMap &dictionary)
{
    // A fraction such as 2.5 is ignored, and NaN fails the comparison with itself.
    if (const auto position = numberValue(dictionary.value(GridLayoutPositionKey)); position && *position == std::trunc(*position)) {
        // Clamping before the cast keeps huge or infinite values within int, while the bounds -1
        // and 6 stay outside the accepted range: 1000 becomes 6 and is ignored, 3 stays 3.
        const int value = static_cast<int>(std::clamp(*position, -1.0, 6.0));
        if (value >= 1 && value <= 5) {
            // A position alone implies a printed grid. With {position: 2} the grid is switched on;
            // if the grid key is there too, its own entry decides.
            if (!dictionary.contains(ShowGridKey))
                setPrintsPuzzleGrid(true);
            setGridLayoutPosition(value);
        } else if (value == 0) {
            // A stored position of 0 is how grid printing was once switched off.
            setPrintsPuzzleGrid(false);
            // No button has id 0, so the position returns to the constructor's default, ready for
            // when the grid is printed again.
            setGridLayoutPosition(4);
        }
    }
    using BoolSetter = void (CrosswordPageSetupView::*)(bool);
    using NumberSetter = void (CrosswordPageSetupView::*)(double);
    const std::pair<QString, BoolSetter> bools[] = {
        {ShowCluesKey, &CrosswordPageSetupView::setHasClues},
        {ShowGridKey, &CrosswordPageSetupView::setPrintsPuzzleGrid},
        {ShowUserLettersKey, &CrosswordPageSetupView::setHasLetters},
        {ShowSolutionLettersKey, &CrosswordPageSetupView::setHasSolution},
        {ForceFitToSinglePageKey, &CrosswordPageSetupView::setForceFitToSinglePage},
        {UseSeparatePagesKey, &CrosswordPageSetupView::setUsesSeparatePages},
    };
    const std::pair<QString, NumberSetter> numbers[] = {
        {PrinterInkGreyValueKey, &CrosswordPageSetupView::setInkValue},
        {PrinterInkGreyValueCluesKey, &CrosswordPageSetupView::setInkValueForText},
        {ClueSizePriorityKey, &CrosswordPageSetupView::setClueSizePriority},
        {GridSizePriorityKey, &CrosswordPageSetupView::setGridSizePriority},
    };
    // A QVariantMap iterates in key order, so the setters run in the order of the keys, not in
    // that of the tables above.
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        for (const auto &[key, setter] : bools) {
            if (it.key() == key && isBool(it.value()))
                (this->*setter)(it.value().toBool());
        }
        for (const auto &[key, setter] : numbers) {
            if (it.key() != key)
                continue;
            // Integers are accepted as well, so a stored 1 sets a slider to 1.0. Infinity and NaN
            // are dropped before they can reach a slider.
            if (const auto number = numberValue(it.value()); number && std::isfinite(*number))
                (this->*setter)(*number);
        }
    }
}

void MacPageSetupView::registerLayout()
{
    // A local static is initialised once, even with several threads, so repeated calls register
    // the layout a single time. The returned bool exists to give the static a value.
    static const bool registered = [] {
        platform::LayoutRegistry::registerLayout(platform::LayoutRegistry::libraryForClass(PageLayoutOwner::staticMetaObject), LayoutName, &buildLayout);
        return true;
    }();
    (void)registered;
}

QWidget *MacPageSetupView::buildLayout(QObject *owner)
{
    auto *view = new MacPageSetupView(QRect(0, 0, 320, 420));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);

    // The grid and what it shows.
    auto *grid = new QCheckBox(VantrelUILocalizedString(u"Print the grid"_s));
    grid->setObjectName(u"printGridCheckbox"_s);
    grid->setChecked(true);
    layout->addWidget(grid);
    // This layout has no widget yet; the controls in it get the view as their parent when it is
    // added to the main layout further down.
    auto *gridOptions = new QGridLayout;
    gridOptions->setContentsMargins(22, 0, 0, 0);
    gridOptions->setHorizontalSpacing(12);
    auto *letters = new QCheckBox(VantrelUILocalizedString(u"With your letters"_s));
    letters->setObjectName(u"printGridLettersCheckbox"_s);
    letters->setChecked(true);
    auto *solution = new QCheckBox(VantrelUILocalizedString(u"With the solution"_s));
    solution->setObjectName(u"printGridSolutionCheckbox"_s);
    gridOptions->addWidget(letters, 0, 0, 1, 2);
    gridOptions->addWidget(solution, 1, 0, 1, 2);
    gridOptions->addWidget(new QLabel(VantrelUILocalizedString(u"Position on the page:"_s)), 2, 0, 1, 2);
    // A button group is no widget, so no layout takes ownership of it; the view as parent deletes
    // it.
    auto *positions = new QButtonGroup(view);
    positions->setObjectName(u"gridLayoutRadioButtons"_s);
    // Listed in reading order on screen, which is why 2 comes before 1. The numbers are the stored
    // position values and must not be renumbered to match the order.
    const std::pair<int, QString> positionChoices[] = {
        {2, VantrelUILocalizedString(u"Top left"_s)},
        {1, VantrelUILocalizedString(u"Top right"_s)},
        {3, VantrelUILocalizedString(u"Bottom left"_s)},
        {4, VantrelUILocalizedString(u"Bottom right"_s)},
        {5, VantrelUILocalizedString(u"On a page of its own"_s)},
    };
    int index = 0;
    for (const auto &[position, title] : positionChoices) {
        auto *button = new QRadioButton(title);
        button->setObjectName(u"gridPosition%1"_s.arg(position));
        positions->addButton(button, position);
        // Two buttons per row below the three rows already used: index 0 goes to row 3, column 0,
        // index 3 to row 4, column 1, and index 4 to row 5, where position 5 spans both columns.
        gridOptions->addWidget(button, 3 + index / 2, index % 2, 1, position == 5 ? 2 : 1);
        ++index;
    }
    positions->button(4)->setChecked(true);
    layout->addLayout(gridOptions);

    auto *clues = new QCheckBox(VantrelUILocalizedString(u"Print the clues"_s));
    clues->setObjectName(u"printCluesCheckbox"_s);
    clues->setChecked(true);
    layout->addSpacing(6);
    layout->addWidget(clues);

    // How grid and clues share the pages.
    layout->addSpacing(6);
    layout->addWidget(sectionLabel(VantrelUILocalizedString(u"Layout"_s)));
    // All the radio buttons end up with the view as parent, and Qt makes ungrouped siblings
    // exclude each other. Separate groups let a position and a page choice be checked at the same
    // time.
    auto *fit = new QButtonGroup(view);
    fit->setObjectName(u"layoutPriorityMatrix"_s);
    auto *fitOne = new QRadioButton(VantrelUILocalizedString(u"Fit everything on one page"_s));
    fitOne->setObjectName(u"fitOnOnePage"_s);
    auto *fitMany = new QRadioButton(VantrelUILocalizedString(u"Use as many pages as needed"_s));
    fitMany->setObjectName(u"useMorePages"_s);
    // The base class looks these ids up: 0 means forced onto one page, 1 means not.
    fit->addButton(fitOne, 0);
    fit->addButton(fitMany, 1);
    fitMany->setChecked(true);
    layout->addWidget(fitOne);
    layout->addWidget(fitMany);

    auto *sliders = new QGridLayout;
    sliders->setContentsMargins(0, 6, 0, 0);
    sliders->setHorizontalSpacing(12);
    auto *gridSize = new PrintOptionSlider(0.25, 1.0);
    gridSize->setObjectName(u"gridSizePrioritySlider"_s);
    gridSize->setDoubleValue(0.65);
    auto *clueSize = new PrintOptionSlider(-1.0, 1.0);
    clueSize->setObjectName(u"clueSizePrioritySlider"_s);
    clueSize->setDoubleValue(0);
    // Grid ink and text ink take the same bounds, since one Black to Light scale under the last
    // row serves both.
    auto *ink = new PrintOptionSlider(0, 0.9);
    ink->setObjectName(u"inkSaverSlider"_s);
    ink->setDoubleValue(0);
    auto *inkText = new PrintOptionSlider(0, 0.9);
    inkText->setObjectName(u"inkSaverForCluesSlider"_s);
    inkText->setDoubleValue(0);
    const std::pair<QString, PrintOptionSlider *> rows[] = {
        {VantrelUILocalizedString(u"Grid size:"_s), gridSize},
        {VantrelUILocalizedString(u"Clue size:"_s), clueSize},
        {VantrelUILocalizedString(u"Grid ink:"_s), ink},
        {VantrelUILocalizedString(u"Text ink:"_s), inkText},
    };
    int row = 0;
    for (const auto &[title, slider] : rows) {
        auto *label = new QLabel(title);
        // As its buddy, the slider receives the focus when the label's mnemonic is used, if the
        // translated title has one.
        label->setBuddy(slider);
        slider->setMinimumWidth(140);
        sliders->addWidget(label, row, 0, Qt::AlignRight);
        sliders->addWidget(slider, row, 1);
        ++row;
    }
    // The ink sliders run from full black to a light grey.
    auto *black = new QLabel(VantrelUILocalizedString(u"Black"_s));
    auto *light = new QLabel(VantrelUILocalizedString(u"Light"_s));
    for (QLabel *label : {black, light}) {
        QFont font = label->font();
        // Shrinks relative to the label's own font, so a 10 point font becomes 8.5 points.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    auto *scale = new QHBoxLayout;
    scale->addWidget(black);
    scale->addStretch(1);
    scale->addWidget(light);
    // After the loop row is 4, one past the last slider, and column 1 lines the scale up with the
    // sliders.
    sliders->addLayout(scale, row, 1);
    layout->addLayout(sliders);
    // Takes up spare height, so the controls stay together at the top when the view grows.
    layout->addStretch(1);

    // The outlets have to be set before awakeFromLayout, which skips null ones. They are QPointers
    // and own nothing; the controls belong to the view.
    view->printGridCheckbox = grid;
    view->printGridLettersCheckbox = letters;
    view->printGridSolutionCheckbox = solution;
    view->gridLayoutRadioButtons = positions;
    view->printCluesCheckbox = clues;
    view->layoutPriorityMatrix = fit;
    view->gridSizePrioritySlider = gridSize;
    view->clueSizePrioritySlider = clueSize;
    view->inkSaverSlider = ink;
    view->inkSaverForCluesSlider = inkText;
    // idClicked comes from clicks and not from setChecked, so checking the button again in
    // setGridLayoutPosition doesn't lead back here. The exception is caught and logged because Qt
    // doesn't support exceptions leaving a slot.
    connect(positions, &QButtonGroup::idClicked, view, [view, positions] {
        try {
            view->takePuzzleGridLayoutChange(positions);
        } catch (const std::exception &error) {
            qCCritical(lcVantrelUI, "%s", error.what());
        }
    });
    view->awakeFromLayout();
    // Replaces the 320 by 420 starting size with the one the finished layout asks for.
    view->adjustSize();
    // The owner receives the view after its controls are connected. With an owner of another
    // class, or none, the view is still returned to the caller.
    if (auto *layoutOwner = qobject_cast<PageLayoutOwner *>(owner))
        layoutOwner->setPageSetupView(view);
    return view;
}
