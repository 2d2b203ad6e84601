#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Controllers/KTViewController.h>

#include <Platform/UI/Controls/SearchField.h>
#include <Platform/UI/Controls/SegmentedControl.h>
#include <Platform/UI/Find/TextFinder.h>

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

/**
 * A find-and-replace bar driving a text finder: its search field shows and writes the find pasteboard's text,
 * its buttons and segmented control send the finder the action of their tag (previous 3 and next 2, Done 11,
 * Replace 5, All 4), Return in the search field finds the next match and Escape hides the bar. The view is the
 * layout "KTFindBarViewController" of the kit, built in code; its container sets its frame. Main thread only.
 */
class KTUIKIT_EXPORT KTFindBarViewController : public KTViewController
{
    Q_OBJECT
public:
    explicit KTFindBarViewController(QObject *parent = nullptr);
    ~KTFindBarViewController() override;

    QString nibName() const override;
    QString nibLibrary() const override;

    /** Hands the bar its finder, the finder's client and the container showing the bar (all weakly held). */
    void setTextFinder(platform::TextFinder *finder, platform::TextFinderClient *client, platform::TextFinderBarContainer *container);
    platform::TextFinder *textFinder() const { return m_textFinder; }

    platform::SearchField *findSearchField() const { return m_findSearchField; }
    QMenu *findSearchFieldMenu() const { return m_findSearchFieldMenu; }
    QLineEdit *replaceTextField() const { return m_replaceTextField; }
    platform::SegmentedControl *previousNextControl() const { return m_previousNext; }

    /** Writes the search field's text to the find pasteboard. */
    void performFind(QObject *sender);
    /** Sends the finder the action named by \a sender's tag (a segmented control's selected segment's). */
    void internalPerformTextFinderAction(QObject *sender);

protected:
    void viewDidLoad() override;

private:
    static QWidget *buildLayout(QObject *owner);
    bool doCommand(const QString &command);

    QPointer<platform::TextFinder> m_textFinder;
    platform::TextFinderClient *m_client = nullptr;
    platform::TextFinderBarContainer *m_container = nullptr;
    QPointer<platform::SearchField> m_findSearchField;
    QPointer<QMenu> m_findSearchFieldMenu;
    QPointer<QLineEdit> m_replaceTextField;
    QPointer<platform::SegmentedControl> m_previousNext;
};
