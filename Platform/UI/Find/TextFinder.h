#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <utility>

class QPlainTextEdit;
class QTextEdit;
class QVBoxLayout;

namespace platform
{

/** A range of UTF-16 units: start and length. */
using TextRange = std::pair<int, int>;

/** The text a finder searches: its string, its selection, selecting (and showing) and replacing ranges. */
class PLATFORMUI_EXPORT TextFinderClient
{
public:
    virtual ~TextFinderClient();
    virtual QString string() const = 0;
    virtual TextRange selectedRange() const = 0;
    /** Selects \a range and scrolls it into view. */
    virtual void selectRange(TextRange range) = 0;
    virtual bool isEditable() const = 0;
    virtual void replaceRange(TextRange range, const QString &text) = 0;
};

/** A finder client over a plain-text editor (weakly held: nothing happens once it is gone). */
class PLATFORMUI_EXPORT PlainTextEditFinderClient : public TextFinderClient
{
public:
    explicit PlainTextEditFinderClient(QPlainTextEdit *edit);
    QString string() const override;
    TextRange selectedRange() const override;
    void selectRange(TextRange range) override;
    bool isEditable() const override;
    void replaceRange(TextRange range, const QString &text) override;

private:
    QPointer<QPlainTextEdit> m_edit;
};

/** A finder client over a rich-text editor (weakly held). */
class PLATFORMUI_EXPORT TextEditFinderClient : public TextFinderClient
{
public:
    explicit TextEditFinderClient(QTextEdit *edit);
    QString string() const override;
    TextRange selectedRange() const override;
    void selectRange(TextRange range) override;
    bool isEditable() const override;
    void replaceRange(TextRange range, const QString &text) override;

private:
    QPointer<QTextEdit> m_edit;
};

/** What shows a find bar: the bar's view, whether it shows, and being told its height changed. */
class PLATFORMUI_EXPORT TextFinderBarContainer
{
public:
    virtual ~TextFinderBarContainer();
    virtual QWidget *findBarView() const = 0;
    virtual void setFindBarView(QWidget *view) = 0;
    virtual bool isFindBarVisible() const = 0;
    virtual void setFindBarVisible(bool visible) = 0;
    virtual void findBarViewDidChangeHeight() = 0;
};

/** A container view that stacks its find bar (when shown) above its content view. */
class PLATFORMUI_EXPORT FindBarContainerView : public QWidget, public TextFinderBarContainer
{
    Q_OBJECT
public:
    explicit FindBarContainerView(QWidget *parent = nullptr);
    ~FindBarContainerView() override;

    QWidget *contentView() const { return m_content; }
    void setContentView(QWidget *view);

    QWidget *findBarView() const override { return m_bar; }
    void setFindBarView(QWidget *view) override;
    bool isFindBarVisible() const override { return m_barVisible; }
    void setFindBarVisible(bool visible) override;
    void findBarViewDidChangeHeight() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeViews();

    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_content;
    bool m_barVisible = false;
};

/**
 * Finds and replaces in a client's text, driven by action codes (the platform's): 1 show the find interface,
 * 2 next, 3 previous, 4 replace all, 5 replace, 6 replace and find, 7 use the selection for finding, 8 replace
 * all in the selection, 9 select all, 10 select all in the selection, 11 hide the find interface, 12 show the
 * replace interface, 13 hide it. The search text is the find pasteboard's, the replacement the provider's;
 * matching is literal, ignoring case, wrapping around. A client holds one selection, so 9 and 10 are never
 * valid. Main thread only.
 */
class PLATFORMUI_EXPORT TextFinder : public QObject
{
    Q_OBJECT
public:
    enum Action : int {
        ShowFindInterface = 1,
        NextMatch = 2,
        PreviousMatch = 3,
        ReplaceAll = 4,
        Replace = 5,
        ReplaceAndFind = 6,
        SetSearchString = 7,
        ReplaceAllInSelection = 8,
        SelectAll = 9,
        SelectAllInSelection = 10,
        HideFindInterface = 11,
        ShowReplaceInterface = 12,
        HideReplaceInterface = 13,
    };

    explicit TextFinder(QObject *parent = nullptr);
    ~TextFinder() override;

    /** The client and the container (not owned; both must outlive their use here or be replaced). */
    void setClient(TextFinderClient *client) { m_client = client; }
    TextFinderClient *client() const { return m_client; }
    void setFindBarContainer(TextFinderBarContainer *container) { m_container = container; }
    TextFinderBarContainer *findBarContainer() const { return m_container; }
    /** Where the replacement text comes from (the find bar's replace field). */
    void setReplacementProvider(std::function<QString()> provider) { m_replacement = std::move(provider); }
    bool isReplaceInterfaceShown() const { return m_replaceShown; }

    static QString searchString();
    bool validateAction(int action) const;
    void performAction(int action);

private:
    std::optional<TextRange> find(const QString &text, int from, bool backwards) const;
    void replaceAll(TextRange within);

    TextFinderClient *m_client = nullptr;
    TextFinderBarContainer *m_container = nullptr;
    std::function<QString()> m_replacement;
    bool m_replaceShown = false;
};

} // namespace platform
