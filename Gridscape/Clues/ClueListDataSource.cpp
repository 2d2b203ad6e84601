#include "ClueListDataSource.h"

#include <KTFoundation/Markup/KTMarkupUtilities.h>
#include <KTUIKit/Images/KTImage.h>
#include <KTUIKit/Images/KTNetworkImageFetcher.h>
#include <KTUIKit/Images/KTWebContentLabelImageClassifier.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// Rows measure 20 points until the data source knows the table it sizes rows for, and outside the list.
constexpr double DefaultRowHeight = 20;
// The space between a row's edges and its text, on every side.
constexpr double TextMargin = 2;
// A picture larger than this many pixels in either direction is not shown (its alternative text is).
constexpr int MaximumPictureDimension = 4096;

void drawDocument(QPainter &painter, const QRectF &rect, QTextDocument &document, const QColor &textColor)
{
    document.setTextWidth(rect.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, textColor);
    painter.save();
    painter.translate(rect.topLeft());
    painter.setClipRect(QRectF(QPointF(0, 0), rect.size()));
    context.clip = QRectF(QPointF(0, 0), rect.size());
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

// The style of the clue's outer element names the web engine's font; the row's own font applies instead.
QString withoutOuterFont(QString html)
{
    static const QRegularExpression fontDeclaration(u"font-(family|size):[^;'\"]*;"_s);
    const qsizetype tagEnd = html.indexOf(u'>');
    QString outer = html.left(tagEnd < 0 ? 0 : tagEnd);
    outer.remove(fontDeclaration);
    return outer + html.mid(tagEnd < 0 ? 0 : tagEnd);
}
/**
 * Fills \a document with a row's plain display text and its formats in \a font. \a adjust may change a
 * format, or answer false to leave that range unformatted.
 */
void setRowText(QTextDocument &document, const QFont &font, const PuzzleClue::DisplayText &text, const std::function<bool(QTextCharFormat &)> &adjust)
{
    document.setDefaultFont(font);
    document.setDocumentMargin(TextMargin);
    document.setPlainText(text.text);
    QTextCursor cursor(&document);
    for (const QTextLayout::FormatRange &range : text.formats) {
        if (range.length <= 0 || range.start < 0)
            continue;
        QTextCharFormat format = range.format;
        if (!adjust(format))
            continue;
        cursor.setPosition(range.start);
        cursor.setPosition(qMin(range.start + range.length, int(text.text.size())), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

} // namespace

// A row's laid-out text. Its images come only from the data source's arrived pictures: it never reads a file
// or a network resource itself (Qt's default would read local files named by a downloaded clue).
class ClueListDataSource::RowDocument : public QTextDocument
{
public:
    explicit RowDocument(const ClueListDataSource &owner)
        : m_owner(owner)
    {
    }

    /** The pictures the document shows, those it shows the alternative text of while they are fetched, and
     * whether dark line art among them is shown inverted. */
    QList<QUrl> pictures;
    QList<QUrl> awaited;
    bool inverted = false;

    QImage pictureImage(const QUrl &url) const
    {
        const auto found = m_owner.m_pictures.constFind(url);
        if (found == m_owner.m_pictures.cend() || found->state != Picture::State::arrived)
            return {};
        return inverted && found->darkLineArt ? found->inverted : found->image;
    }

    void setInverted(bool invert)
    {
        if (invert == inverted)
            return;
        inverted = invert;
        for (const QUrl &url : std::as_const(pictures))
            addResource(QTextDocument::ImageResource, url, pictureImage(url));
    }

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource)
            return QImage();
        return pictureImage(name);
    }

private:
    const ClueListDataSource &m_owner;
};

// Paints a row from the data source's texts; holds no row state of its own.
class ClueListDataSource::RowRenderer : public platform::CellRenderer
{
public:
    explicit RowRenderer(ClueListDataSource &owner)
        : m_owner(owner)
    {
    }
    void draw(QPainter &painter, const QRectF &rect, const QVariant &, const platform::CellRenderState &state) const override
    {
        m_owner.drawRow(painter, rect, state);
    }

private:
    ClueListDataSource &m_owner;
};

ClueListDataSource::ClueListDataSource()
    : ClueListDataSource(std::make_shared<KTNetworkImageFetcher>(), nullptr)
{
}

ClueListDataSource::ClueListDataSource(std::shared_ptr<KTImageFetcher> fetcher, KTWebContentLabelImageClassifier *classifier)
    : m_clueFont(QApplication::font())
    , m_rowSizingDocument(std::make_unique<RowDocument>(*this))
    , m_renderer(std::make_shared<RowRenderer>(*this))
    , m_fetcher(std::move(fetcher))
    , m_classifier(classifier ? classifier : &KTWebContentLabelImageClassifier::shared())
    , m_self(std::make_shared<ClueListDataSource *>(this))
{
}

ClueListDataSource::~ClueListDataSource() = default;

void ClueListDataSource::setClueList(QList<std::shared_ptr<PuzzleClue>> clues)
{
    m_clueList = std::move(clues);
    // Documents are cached by row number: kept across a new list they would go on showing the old clues.
    m_cachedHTMLRows.clear();
    m_clueListStrings.clear();
    m_clueListStrings.reserve(m_clueList.size());
    for (const std::shared_ptr<PuzzleClue> &clue : std::as_const(m_clueList))
        m_clueListStrings.append(clue ? clue->displayText(m_clueFont, false, u" "_s, QString(), false, false, false) : PuzzleClue::DisplayText {});
}

void ClueListDataSource::prepareRowSizingTextView(platform::TableView &table)
{
    m_rowSizingTable = &table;
}

std::shared_ptr<PuzzleClue> ClueListDataSource::clueAt(int row) const
{
    if (row < 0 || row >= m_clueList.size())
        return nullptr;
    return m_clueList.at(row);
}

bool ClueListDataSource::isHTMLRow(int row) const
{
    const std::shared_ptr<PuzzleClue> clue = clueAt(row);
    return clue && clue->htmlText().has_value();
}

const QTextDocument *ClueListDataSource::htmlRowDocument(int row) const
{
    const auto found = m_cachedHTMLRows.constFind(row);
    return found == m_cachedHTMLRows.cend() ? nullptr : found->get();
}

int ClueListDataSource::numberOfRows(platform::TableView &table)
{
    m_table = &table;
    return int(m_clueList.size());
}

QVariant ClueListDataSource::objectValue(platform::TableView &, platform::TableColumn *, int row)
{
    if (row < 0 || row >= m_clueListStrings.size())
        return {};
    return m_clueListStrings.at(row).text;
}

std::optional<double> ClueListDataSource::heightOfRow(platform::TableView &table, int row)
{
    if (!m_rowSizingTable || row < 0 || row >= m_clueListStrings.size())
        return DefaultRowHeight;
    const QList<platform::TableColumnPtr> columns = table.tableColumns();
    Q_ASSERT_X(!columns.isEmpty(), "ClueListDataSource", "a clue table has one column");
    if (columns.isEmpty())
        return DefaultRowHeight;

    // HTML rows are measured by their plain display text too: its pictures count once they have arrived.
    const PuzzleClue::DisplayText &text = m_clueListStrings.at(row);
    RowDocument &document = *m_rowSizingDocument;
    document.clear();
    setRowText(document, m_clueFont, text,
        [&document](QTextCharFormat &format) { return !format.isImageFormat() || !document.pictureImage(QUrl(format.toImageFormat().name())).isNull(); });
    document.setTextWidth(columns.first()->width());
    return std::ceil(document.size().height());
}

std::shared_ptr<platform::CellRenderer> ClueListDataSource::rendererForCell(platform::TableView &table, platform::TableColumn *, int row)
{
    m_table = &table;
    if (row < 0 || row >= m_clueListStrings.size())
        return nullptr;
    return m_renderer;
}

QString ClueListDataSource::htmlWithArrivedPictures(const QString &html, QList<QUrl> &pictures, QList<QUrl> &awaited)
{
    // The markup went through the clue sanitizer: every picture is an img element whose attributes are
    // written in double quotes, entity-escaped, and its source is an http, https or data URL.
    static const QRegularExpression imageElement(u"<img\\b([^>]*)>"_s);
    static const QRegularExpression attribute(u"([a-z]+)=\"([^\"]*)\""_s);
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator images = imageElement.globalMatch(html);
    while (images.hasNext()) {
        const QRegularExpressionMatch image = images.next();
        QUrl source;
        QString alternative;
        QRegularExpressionMatchIterator attributes = attribute.globalMatch(image.captured(1));
        while (attributes.hasNext()) {
            const QRegularExpressionMatch pair = attributes.next();
            if (pair.captured(1) == "src"_L1 && source.isEmpty())
                source = QUrl(ktStringWithDecodedEntitiesConvertingCarets(pair.captured(2), KTCaretConversion::Convert));
            else if (pair.captured(1) == "alt"_L1 && alternative.isEmpty())
                alternative = pair.captured(2); // escaped for an attribute, so fit as text too
        }
        result += QStringView(html).mid(copied, image.capturedStart() - copied);
        copied = image.capturedEnd();
        if (source.isValid() && !source.isEmpty())
            requestPicture(source);
        const auto found = m_pictures.constFind(source);
        if (found != m_pictures.cend() && found->state == Picture::State::arrived) {
            pictures.append(source);
            result += image.captured(0);
        } else {
            if (found != m_pictures.cend() && found->state == Picture::State::fetching)
                awaited.append(source);
            result += alternative;
        }
    }
    result += QStringView(html).mid(copied);
    return result;
}

ClueListDataSource::RowDocument *ClueListDataSource::documentForHTMLRow(int row, bool selected)
{
    if (const auto found = m_cachedHTMLRows.constFind(row); found != m_cachedHTMLRows.cend())
        return found->get();
    const std::shared_ptr<PuzzleClue> &clue = m_clueList.at(row);
    auto document = std::make_shared<RowDocument>(*this);
    document->setDefaultFont(m_clueFont);
    document->setDocumentMargin(TextMargin);
    // The non-breaking space keeps the number and the clue's first word on one line.
    const QString html = withoutOuterFont(clue->displayHTML(m_clueFont, false, u"&nbsp;"_s, QString(), false, selected, false));
    const QString shown = htmlWithArrivedPictures(html, document->pictures, document->awaited);
    document->setHtml(shown);
    m_cachedHTMLRows.insert(row, document);
    return document.get();
}

bool ClueListDataSource::invertsLineArt(bool selected) const
{
    if (selected)
        return true;
    return platform::Appearance::isDarkPalette(m_table ? m_table->palette() : QGuiApplication::palette());
}

void ClueListDataSource::drawRow(QPainter &painter, const QRectF &rect, const platform::CellRenderState &state)
{
    const int row = state.row;
    if (row < 0 || row >= m_clueListStrings.size())
        return;
    if (isHTMLRow(row)) {
        RowDocument *document = documentForHTMLRow(row, state.selected);
        document->setInverted(invertsLineArt(state.selected));
        drawDocument(painter, rect, *document, state.textColor);
        return;
    }
    // The colours the clue gives are left out: the row's palette decides (text, or highlighted text).
    const PuzzleClue::DisplayText &text = m_clueListStrings.at(row);
    QTextDocument document;
    setRowText(document, m_clueFont, text, [](QTextCharFormat &format) {
        format.clearForeground();
        return true;
    });
    drawDocument(painter, rect, document, state.textColor);
}

void ClueListDataSource::requestPicture(const QUrl &url)
{
    if (m_pictures.contains(url))
        return;
    m_pictures.insert(url, Picture {});
    const std::weak_ptr<ClueListDataSource *> self = m_self;
    m_fetcher->fetch(url, MaximumImageBytes, [self, url](const KTImageFetchResult &result) {
        const std::shared_ptr<ClueListDataSource *> owner = self.lock();
        if (!owner)
            return;
        if (result.status == KTImageFetchResult::Status::ok)
            (*owner)->pictureDidArrive(url, result.data);
        else
            (*owner)->m_pictures[url].state = Picture::State::unusable;
    });
}

void ClueListDataSource::pictureDidArrive(const QUrl &url, const QByteArray &data)
{
    Picture &picture = m_pictures[url];
    const std::shared_ptr<KTImage> decoded = KTImage::dataIsSVG(data) ? KTImage::imageFromSVGData(data, std::nullopt) : KTImage::fromData(data);
    const QImage image = decoded ? decoded->firstCGImage() : QImage();
    if (image.isNull() || image.width() > MaximumPictureDimension || image.height() > MaximumPictureDimension) {
        picture.state = Picture::State::unusable;
        return;
    }
    picture.state = Picture::State::arrived;
    picture.image = image;
    picture.inverted = image.convertToFormat(QImage::Format_ARGB32);
    picture.inverted.invertPixels(QImage::InvertRgb);
    pictureChanged(url);

    if (KTWebContentLabelImageClassifier::isCandidate(url)) {
        const std::weak_ptr<ClueListDataSource *> self = m_self;
        m_classifier->isDarkLineArt(url, [self, url](bool darkLineArt) {
            const std::shared_ptr<ClueListDataSource *> owner = self.lock();
            if (!owner || !darkLineArt)
                return;
            (*owner)->m_pictures[url].darkLineArt = true;
            (*owner)->pictureChanged(url);
        });
    }
}

void ClueListDataSource::pictureChanged(const QUrl &url)
{
    // Rows showing the alternative text (or the picture in the old inks) are laid out again when next drawn.
    for (auto it = m_cachedHTMLRows.begin(); it != m_cachedHTMLRows.end();) {
        if (it.value()->pictures.contains(url) || it.value()->awaited.contains(url))
            it = m_cachedHTMLRows.erase(it);
        else
            ++it;
    }
    // Pictures often arrive while a row is being drawn: the table measures and repaints once that is over.
    if (m_tableUpdateScheduled)
        return;
    m_tableUpdateScheduled = true;
    const std::weak_ptr<ClueListDataSource *> self = m_self;
    QMetaObject::invokeMethod(
        qApp,
        [self] {
            if (const std::shared_ptr<ClueListDataSource *> owner = self.lock())
                (*owner)->updateTableForPictures();
        },
        Qt::QueuedConnection);
}

void ClueListDataSource::updateTableForPictures()
{
    m_tableUpdateScheduled = false;
    if (!m_table)
        return;
    // A picture makes its row taller.
    platform::IndexSet rows;
    for (int row = 0; row < m_clueList.size(); ++row) {
        if (isHTMLRow(row))
            rows.insert(row);
    }
    if (m_rowSizingTable && !rows.isEmpty())
        m_table->noteHeightOfRowsWithIndexesChanged(rows);
    m_table->viewport()->update();
}
