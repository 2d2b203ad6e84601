/*
 * Checks a clue list's data source together with its table: row texts, measured heights, HTML rows
 * with pictures, selection colours, clicks, scrolling and the header's line. Clues go into the
 * source through setClueList, the table is reloaded, and results are read from the source or from
 * pixels grabbed off the table. Pictures come from fetchers that either answer at once or wait for
 * the test, so no network is involved and arrival can be timed. Checks on classified pictures need
 * a paint first, then settlePictures, then a fresh grab, because the classification runs off the
 * main thread.
 */
#include <Gridscape/Clues/ClueListDataSource.h>
#include <Gridscape/Clues/ClueListTableView.h>

#include <KTFoundation/Strings/KTSmartPunctuation.h>
#include <KTUIKit/Images/KTImageFetcher.h>
#include <KTUIKit/Images/KTWebContentLabelImageClassifier.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace
{
// Becomes clue 3 in plainClues, so the tests on wrapping look at row 2.
const QString longText = u"A clue whose words run on and on so that a narrow column has to wrap it over several lines"_s;

// The number is the one shown to the user and the stored index is one less: clue(2, ...) stores 1
// and is expected to read "2. ...". The word's position and length are the same for each clue, so
// these clues must not be used to test anything about the grid.
std::shared_ptr<PuzzleClue> clue(int number, const QString &text, std::optional<QString> html = std::nullopt)
{
    return std::make_shared<PuzzleClue>(
        text, std::move(html), number - 1, std::make_shared<PuzzleWord>(GridPosition {0, 0}, 3, PuzzleFocusDirection::across, number - 1, 0));
}

// Clues are numbered from 1 without gaps, so clue n sits in row n - 1.
QList<std::shared_ptr<PuzzleClue>> plainClues()
{
    return {clue(1, u"Clue"_s), clue(2, u"Second clue"_s), clue(3, longText)};
}

// A square of one colour as SVG, and a clue picture made of it.
QByteArray svgSquare(const char *color, int size)
{
    // The first arg() replaces each %1, the width and height of both the drawing and its
    // rectangle, and leaves %2 as the lowest marker for the colour. Swapping the two calls would
    // put the colour into the sizes.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\"><rect width=\"%1\" height=\"%1\" fill=\"%2\"/></svg>")
        .arg(size)
        .arg(QLatin1String(color))
        .toUtf8();
}

// Neither value is escaped, so it must not contain a double quote. The two-argument arg() fills
// both places in one pass, so a percent sequence inside the source is not taken for a marker.
QString pictureElement(const QString &source, const QString &alternative)
{
    return u"<img src=\"%1\" alt=\"%2\">"_s.arg(source, alternative);
}

// Base64 keeps the SVG's own quotes and "#" out of the src attribute, where they would end the
// attribute or start a URL fragment.
QString svgDataURL(const char *color, int size)
{
    return u"data:image/svg+xml;base64,"_s + QString::fromLatin1(svgSquare(color, size).toBase64());
}

// A red square of 12 points as a data: SVG picture inside the clue's markup.
const QString svgPicture = pictureElement(svgDataURL("#ff0000", 12), u"dot"_s);

// The picture URLs a document shows as images.
QList<QUrl> imagesIn(const QTextDocument &document)
{
    // An image sits in the text as a character whose format is an image format, so the walk goes
    // block by block and looks at each fragment's format. A picture still shown by its alternative
    // text is ordinary text and is not listed.
    QList<QUrl> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                images.append(QUrl(it.fragment().charFormat().toImageFormat().name()));
        }
    }
    return images;
}

// A fetcher that holds every request until the test answers it; data URLs are decoded when answered.
class HeldImageFetcher : public KTImageFetcher
{
public:
    // Keeps what fetch was given, so a test can check the URL and the limit and call the
    // completion later.
    struct Request
    {
        QUrl url;
        qint64 byteLimit;
        Completion completion;
    };

    void fetch(const QUrl &url, qint64 byteLimit, Completion completion) override { requests.append({url, byteLimit, std::move(completion)}); }

    // The answered request stays in the list, so indexes remain stable and the list's size is the
    // number of fetches made so far. The index must be that of an existing request.
    void answer(int index, const KTImageFetchResult &result) { requests.at(index).completion(result); }
    void answerAll(const QByteArray &data)
    {
        // std::as_const keeps the loop from detaching the implicitly shared list.
        for (const Request &request : std::as_const(requests))
            request.completion(KTImageFetchResult::ok(data));
    }

    QList<Request> requests;
};

// A fetcher that answers at once: data URLs decoded, anything else from a table of bytes.
class ImmediateImageFetcher : public KTImageFetcher
{
public:
    // The completion runs before fetch returns, so a caller has its result within the same call.
    // Data of exactly byteLimit bytes is accepted and one byte more is reported as too large; a
    // URL that decodeDataURL gives no bytes for ends as failed.
    void fetch(const QUrl &url, qint64 byteLimit, Completion completion) override
    {
        ++fetchCount;
        const auto data = decodeDataURL(url);
        if (!data)
            completion(KTImageFetchResult::failed());
        else if (data->size() > byteLimit)
            completion(KTImageFetchResult::tooLarge());
        else
            completion(KTImageFetchResult::ok(*data));
    }
    int fetchCount = 0;
};

// A table that stands in for the window system's answer to whether the application is active.
class TestClueTable : public ClueListTableView
{
public:
    void setActive(bool active)
    {
        // The flag changes before the notification, so code that asks isApplicationActive during
        // the call gets the new answer.
        m_active = active;
        applicationActivityDidChange();
    }

protected:
    bool isApplicationActive() const override { return m_active; }

private:
    bool m_active = true;
};

// One clue table of 300 × 200 points fed by a data source, with distinct highlight colours per colour group.
class ClueListFixture : public ::testing::Test
{
protected:
    // The source serves as both data source and delegate, so it supplies the texts and the row
    // heights. Sizing is not prepared here: a test that needs measured heights calls
    // prepareRowSizingTextView itself.
    void SetUp() override
    {
        column = std::make_shared<platform::TableColumn>(u"clue"_s);
        column->setWidth(280);
        table.addTableColumn(column);
        QPalette colors = table.palette();
        // Different colours per group let a single pixel tell which group a selected row was
        // painted with.
        colors.setColor(QPalette::Active, QPalette::Highlight, activeHighlight);
        colors.setColor(QPalette::Inactive, QPalette::Highlight, inactiveHighlight);
        colors.setColor(QPalette::All, QPalette::Base, Qt::white);
        table.setPalette(colors);
        table.setDataSource(&source);
        table.setTableDelegate(&source);
        table.resize(300, 200);
    }

    // A failed ASSERT here leaves only this helper, and the calling test carries on. The clues are
    // set before the reload so that the table asks for the new rows.
    void show(QList<std::shared_ptr<PuzzleClue>> clues)
    {
        source.setClueList(std::move(clues));
        table.reloadData();
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        // Rows paint in the active colour group only in the active window.
        table.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    }

    // Samples the background 6 points in from the row's right edge at mid height, clear of the
    // text of a short clue. rectOfRow is in list coordinates, so the scroll origin is taken off: a
    // row at 100 in a list scrolled by 30 is at 70 in the viewport.
    QColor colorInRow(int row)
    {
        const QImage image = table.viewport()->grab().toImage();
        const QRectF rect = table.rectOfRow(row).translated(-table.scrollOrigin());
        return image.pixelColor(QPoint(int(rect.right()) - 6, int(rect.center().y())));
    }

    // Lets the classification of pictures (off the main thread) and the table's repaint for them finish.
    static void settlePictures()
    {
        // The workers must finish before events are processed, or their results might not be
        // queued yet. The repeated rounds leave room for a handled event that posts another, such
        // as a repaint.
        QThreadPool::globalInstance()->waitForDone();
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }

    // What the row shows on screen.
    QImage rowImage(int row)
    {
        // The grabbed image is in device pixels, the row's rectangle in points, hence the scaling:
        // at a ratio of 2, a row at 20 with height 20 is cut out from 40 with height 40. A part of
        // the row outside the viewport comes back as pixels of value zero, which read as black, so
        // a row whose black pixels are counted has to be fully in view.
        const QImage image = table.viewport()->grab().toImage();
        const double ratio = image.devicePixelRatio();
        const QRectF rect = table.rectOfRow(row).translated(-table.scrollOrigin());
        return image.copy(QRectF(rect.topLeft() * ratio, rect.size() * ratio).toRect());
    }

    // Each channel may differ by up to 39, which takes in slightly blended edge pixels: for pure
    // red a red value of 216 counts and 215 does not. Alpha is ignored.
    static int pixelsNear(const QImage &image, const QColor &color)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - color.red()) < 40 && std::abs(pixel.green() - color.green()) < 40 && std::abs(pixel.blue() - color.blue()) < 40)
                    ++count;
            }
        }
        return count;
    }

    // Its red channel is 55 away from pure red, beyond the tolerance of pixelsNear, so the
    // background of a selected row is not counted as part of a red picture.
    const QColor activeHighlight {200, 30, 30};
    const QColor inactiveHighlight {30, 30, 200};
    // The order of these members matters. The classifier and the source are built from the
    // fetcher, and since members are destroyed in reverse, the table goes before the source it
    // points to.
    std::shared_ptr<ImmediateImageFetcher> fetcher = std::make_shared<ImmediateImageFetcher>();
    KTWebContentLabelImageClassifier classifier {fetcher};
    ClueListDataSource source {fetcher, &classifier};
    TestClueTable table;
    platform::TableColumnPtr column;
};

// Works without the fixture: the table is never shown and is only the argument that the data
// source's methods require.
TEST(ClueListDataSource, RowsTextsAndClues)
{
    ClueListDataSource source;
    ClueListTableView table;
    EXPECT_EQ(source.numberOfRows(table), 0);
    EXPECT_TRUE(source.clueListStrings().isEmpty());

    const auto clues = plainClues();
    source.setClueList(clues);
    ASSERT_EQ(source.numberOfRows(table), 3);
    ASSERT_EQ(source.clueListStrings().size(), 3);
    // The column passed is null, so the text has to come from the row alone.
    EXPECT_EQ(source.objectValue(table, nullptr, 0).toString(), u"1. Clue"_s);
    EXPECT_EQ(source.objectValue(table, nullptr, 1).toString(), u"2. Second clue"_s);
    // Row 3 is the first one past the end and yields an invalid value rather than an empty text.
    EXPECT_FALSE(source.objectValue(table, nullptr, 3).isValid());
    EXPECT_EQ(source.clueAt(2), clues.at(2));
    EXPECT_EQ(source.clueAt(-1), nullptr);
    EXPECT_EQ(source.clueAt(3), nullptr);

    source.setClueList({});
    EXPECT_EQ(source.numberOfRows(table), 0);
    EXPECT_TRUE(source.clueListStrings().isEmpty());
}

// Before sizing is prepared even the long clue in row 2 gets the fixed height. Afterwards the same
// 20 points remain the answer for rows outside the list, here 3 and -1.
TEST_F(ClueListFixture, RowsAreTwentyPointsUntilSizingIsPrepared)
{
    source.setClueList(plainClues());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(source.heightOfRow(table, row), 20.0) << row;
    source.prepareRowSizingTextView(table);
    EXPECT_EQ(source.heightOfRow(table, 3), 20.0);
    EXPECT_EQ(source.heightOfRow(table, -1), 20.0);
}

// The table is not shown here, so the column keeps the widths the test gives it; in a shown table
// it follows the viewport instead.
TEST_F(ClueListFixture, HeightsFollowTheColumnWidth)
{
    source.setClueList(plainClues());
    source.prepareRowSizingTextView(table);
    const double shortWide = *source.heightOfRow(table, 0);
    const double longWide = *source.heightOfRow(table, 2);
    // Nothing is reloaded after this, so the next heights must be worked out from the column's
    // current width and not from one remembered earlier.
    column->setWidth(90);
    const double shortNarrow = *source.heightOfRow(table, 0);
    const double longNarrow = *source.heightOfRow(table, 2);
    EXPECT_EQ(shortWide, shortNarrow);
    EXPECT_GT(shortWide, QFontMetricsF(source.clueFont()).height() - 1);
    // More than two and a half times a one-line row means that the long clue takes at least three
    // lines or so at 90 points.
    EXPECT_GT(longNarrow, 2.5 * shortNarrow);
    EXPECT_LT(longWide, longNarrow);
}

TEST_F(ClueListFixture, TheColumnFollowsTheTablesWidthAndRowsWrapToIt)
{
    source.prepareRowSizingTextView(table);
    show(plainClues());
    // Reads the table's rectangles afresh at each call, so it also shows whether the table took
    // over the new heights after a resize.
    const auto rowHeights = [this] { return std::make_pair(table.rectOfRow(0).height(), table.rectOfRow(2).height()); };
    // SetUp gave the column 280 points, so equality here means that the table has fitted it.
    EXPECT_EQ(column->width(), table.viewport()->width());
    const auto [shortWide, longWide] = rowHeights();
    EXPECT_GT(longWide, 1.5 * shortWide) << "the long clue wraps in 300 points";

    table.resize(140, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(column->width(), table.viewport()->width());
    const auto [shortNarrow, longNarrow] = rowHeights();
    EXPECT_EQ(shortNarrow, shortWide);
    // Half a short row is the margin for "one more line": with a short row of 18 and a long one of
    // 36, the narrow height must exceed 45, which rounding alone cannot reach.
    EXPECT_GT(longNarrow, longWide + shortWide / 2) << "narrower, the long clue takes more lines";

    table.resize(900, 200);
    QCoreApplication::processEvents();
    EXPECT_LT(rowHeights().second, longWide) << "wider, fewer lines";
}

TEST_F(ClueListFixture, HTMLRowsAreLaidOutOnceAndPaintTheirMarkup)
{
    // Clue 2 carries both a plain text and markup. The checks below read the markup's version, in
    // which the picture's alternative text is "dot".
    show({clue(1, u"Plain"_s), clue(2, u"Bold italic picture"_s, u"<b>Bold</b> <i>italic</i> "_s + svgPicture)});
    EXPECT_EQ(source.htmlRowDocument(0), nullptr);
    // This call does not create a document on demand: right after a new list is set it returns
    // null until the table has been reloaded and painted, as the replacement test shows. It
    // therefore comes after show.
    const QTextDocument *document = source.htmlRowDocument(1);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->toHtml().contains(u"font-weight"_s));
    EXPECT_TRUE(document->toHtml().contains(u"font-style:italic"_s));
    EXPECT_TRUE(document->toPlainText().startsWith(u"2."_s));

    // The picture is shown as an image, not as its alternative text.
    EXPECT_EQ(imagesIn(*document).size(), 1);
    EXPECT_FALSE(document->toPlainText().contains(u"dot"_s));
    settlePictures();
    // The picture covers 12 × 12 = 144 points, and half of that, 72 pixels, is enough to prove it
    // was drawn while leaving room for softened edges.
    EXPECT_GT(pixelsNear(rowImage(1), QColor(255, 0, 0)), 12 * 12 / 2) << "the red picture is not drawn in its row";

    // Scrolling away and back, or a repaint, uses the very same document.
    table.viewport()->grab();
    // Compares the pointers, not the contents: an equal document built a second time would fail.
    EXPECT_EQ(source.htmlRowDocument(1), document);
}

// A picture that takes a while: its alternative text shows first, then the picture, once fetched.
struct PictureArrival
{
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char *name;
    KTImageFetchResult result;
    bool expectPicture;
};

class ClueListPictureArrival : public ClueListFixture, public ::testing::WithParamInterface<PictureArrival>
{
};

TEST_P(ClueListPictureArrival, AlternativeTextUntilThePictureArrives)
{
    auto held = std::make_shared<HeldImageFetcher>();
    ClueListDataSource heldSource(held, &classifier);
    table.setDataSource(&heldSource);
    table.setTableDelegate(&heldSource);
    heldSource.prepareRowSizingTextView(table);
    const QString web = u"https://pictures.example/flag.png"_s;
    // The same picture in two rows is fetched once.
    heldSource.setClueList({clue(1, u"Flag"_s, u"Flag "_s + pictureElement(web, u"a flag"_s)), clue(2, u"Again"_s, pictureElement(web, u"the flag"_s))});
    table.reloadData();
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // Grabbing forces a paint, so the rows' pictures have been asked for by the time the requests
    // are counted.
    table.viewport()->grab();
    ASSERT_EQ(held->requests.size(), 1);
    EXPECT_EQ(held->requests.at(0).url, QUrl(web));
    EXPECT_EQ(held->requests.at(0).byteLimit, ClueListDataSource::MaximumImageBytes);
    ASSERT_NE(heldSource.htmlRowDocument(0), nullptr);
    EXPECT_TRUE(heldSource.htmlRowDocument(0)->toPlainText().contains(u"a flag"_s));
    EXPECT_TRUE(imagesIn(*heldSource.htmlRowDocument(0)).isEmpty());
    // The height with the alternative text in place, to compare with once the answer is in.
    const double heightBefore = *heldSource.heightOfRow(table, 0);

    held->answer(0, GetParam().result);
    QCoreApplication::processEvents();
    table.viewport()->grab();
    for (int row = 0; row < 2; ++row) {
        const QTextDocument *document = heldSource.htmlRowDocument(row);
        ASSERT_NE(document, nullptr) << row;
        EXPECT_EQ(imagesIn(*document).size(), GetParam().expectPicture ? 1 : 0) << row;
        // Picture and alternative text exclude each other: the text must be gone exactly when the
        // picture is expected. Each row has its own wording, which shows that the one shared
        // answer did not mix the rows up.
        EXPECT_EQ(document->toPlainText().contains(row == 0 ? u"a flag"_s : u"the flag"_s), !GetParam().expectPicture) << row;
    }
    if (GetParam().expectPicture) {
        EXPECT_GT(*heldSource.heightOfRow(table, 0), heightBefore + 20) << "the row did not grow for its 40-point picture";
        EXPECT_GT(pixelsNear(rowImage(0), QColor(0, 160, 0)), 100);
    } else {
        // After a failure the row keeps its layout, so the height must be exactly the same.
        EXPECT_EQ(*heldSource.heightOfRow(table, 0), heightBefore);
    }
    // Holds for the failing cases too: the repaint after a failed answer must not ask for the
    // picture again.
    EXPECT_EQ(held->requests.size(), 1) << "a picture was fetched again";
}

// PNG is lossless, so the colour searched for later is the one filled in here. QImage, unlike
// QPixmap, needs no GUI application, so this also works while the parameter list is being built
// outside a test's body.
QByteArray greenPNG()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(QColor(0, 160, 0));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// In "NotAnImage" the fetch itself succeeds but the bytes are no picture, which has to end like a
// failed fetch, with the alternative text kept.
INSTANTIATE_TEST_SUITE_P(Fetches, ClueListPictureArrival,
    ::testing::Values(PictureArrival {"Arrives", KTImageFetchResult::ok(greenPNG()), true}, PictureArrival {"Fails", KTImageFetchResult::failed(), false},
        PictureArrival {"TooLarge", KTImageFetchResult::tooLarge(), false},
        PictureArrival {"NotAnImage", KTImageFetchResult::ok("<html>not found</html>"), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClueListFixture, ADataSourceGoneBeforeItsPictureArrivesIsLeftAlone)
{
    auto held = std::make_shared<HeldImageFetcher>();
    {
        // The inner block ends this source's life while the fetcher still holds its completion.
        ClueListDataSource shortLived(held, &classifier);
        table.setDataSource(&shortLived);
        table.setTableDelegate(&shortLived);
        shortLived.setClueList({clue(1, u"Flag"_s, pictureElement(u"https://pictures.example/flag.png"_s, u"a flag"_s))});
        table.reloadData();
        table.viewport()->grab();
        // The table is handed back to the fixture's source before the block ends, so it does not
        // go on pointing to a destroyed object.
        table.setDataSource(&source);
        table.setTableDelegate(&source);
    }
    ASSERT_EQ(held->requests.size(), 1);
    // Runs the completion after its data source is gone. No expectation follows: the test passes
    // by getting through this call and the events it may have queued.
    held->answerAll(greenPNG());
    QCoreApplication::processEvents();
}

// Black line art would vanish on a selected row and in the dark appearance: there it is shown inverted.
struct LineArtCase
{
    const char *name;
    bool selected;
    bool dark;
    // True when the row is selected or the appearance is dark; the two together are not among the
    // cases.
    bool expectInverted;
};

class ClueListLineArt : public ClueListFixture, public ::testing::WithParamInterface<LineArtCase>
{
};

TEST_P(ClueListLineArt, DarkLineArtIsInvertedWhereItWouldVanish)
{
    // Set before the table is shown, so that the first paint is already in the dark appearance.
    if (GetParam().dark)
        platform::Appearance::setAppearance(&table, platform::Appearance(platform::Appearance::Name::Dark));
    source.prepareRowSizingTextView(table);
    // Two rows with the same black SVG square (line art) and a red one (not line art).
    show({clue(1, u"Line art"_s, u"Art "_s + pictureElement(svgDataURL("#000000", 16), u"drawing"_s)),
        clue(2, u"Colour"_s, u"Red "_s + pictureElement(svgDataURL("#ff0000", 16), u"red"_s))});
    if (GetParam().selected)
        table.selectRowIndexes({0, 1}, false);
    // This paint brings the pictures into use so that they get classified. rowImage grabs again
    // after the settling, and only that later image is judged.
    table.viewport()->grab();
    settlePictures();

    const QImage lineArt = rowImage(0);
    const int white = pixelsNear(lineArt, QColor(255, 255, 255));
    const int black = pixelsNear(lineArt, QColor(0, 0, 0));
    // A light unselected row has a white background, so counting white there would prove nothing;
    // that case counts the black of the drawing instead. Half of the 16 × 16 square, 128 pixels,
    // is the threshold.
    if (GetParam().expectInverted)
        EXPECT_GT(white, 16 * 16 / 2) << "black line art not inverted";
    else
        EXPECT_GT(black, 16 * 16 / 2) << "line art inverted where it shows well";
    // A coloured picture is never inverted (cyan would show instead of red).
    EXPECT_GT(pixelsNear(rowImage(1), QColor(255, 0, 0)), 16 * 16 / 2);
    EXPECT_EQ(pixelsNear(rowImage(1), QColor(0, 255, 255)), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ClueListLineArt,
    ::testing::Values(LineArtCase {"LightUnselected", false, false, false}, LineArtCase {"LightSelected", true, false, true},
        LineArtCase {"DarkUnselected", false, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A new list must never show documents made for the old one in the same rows.
struct Replacement
{
    const char *name;
    QList<std::shared_ptr<PuzzleClue>> clues;
    QString expectedRowOne; // empty: row 1 has no document
};

class ClueListReplacement : public ClueListFixture, public ::testing::WithParamInterface<Replacement>
{
};

// Each case starts from a list whose row 1 has a document, then replaces the list and looks at the
// same row.
TEST_P(ClueListReplacement, NewListDropsTheOldRowDocuments)
{
    show({clue(1, u"Old plain"_s), clue(2, u"Old clue"_s, u"<b>Old</b> clue"_s)});
    ASSERT_NE(source.htmlRowDocument(1), nullptr);

    source.setClueList(GetParam().clues);
    // Checked before the reload, so it is setClueList itself that must drop the documents.
    EXPECT_EQ(source.htmlRowDocument(1), nullptr) << "documents of the old list survived the assignment";
    table.reloadData();
    table.viewport()->grab();
    const QTextDocument *document = source.htmlRowDocument(1);
    if (GetParam().expectedRowOne.isEmpty()) {
        EXPECT_EQ(document, nullptr);
    } else {
        ASSERT_NE(document, nullptr);
        // The plain text ignores markup, so "<i>New</i> clue" is found as "New clue".
        EXPECT_TRUE(document->toPlainText().contains(GetParam().expectedRowOne)) << document->toPlainText().toStdString();
        EXPECT_FALSE(document->toPlainText().contains(u"Old"_s));
    }
}

// In "ShorterList" row 1 no longer exists, so asking for its document must give null as for a
// plain clue.
INSTANTIATE_TEST_SUITE_P(Lists, ClueListReplacement,
    ::testing::Values(Replacement {"AnotherHTMLClue", {clue(1, u"New plain"_s), clue(2, u"New clue"_s, u"<i>New</i> clue"_s)}, u"New clue"_s},
        Replacement {"PlainClueInTheRow", {clue(1, u"New plain"_s), clue(2, u"New plain two"_s)}, QString()},
        Replacement {"ShorterList", {clue(1, u"Only"_s)}, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// The selected row's colour by whether the table highlights its clue and whether the application is active.
struct HighlightCase
{
    const char *name;
    bool highlights;
    bool active;
    // True only when the table highlights its clue and the application is active; the four cases
    // cover each combination.
    bool expectActiveColor;
};

class ClueListHighlight : public ClueListFixture, public ::testing::WithParamInterface<HighlightCase>
{
};

TEST_P(ClueListHighlight, SelectionColour)
{
    show(plainClues());
    table.selectRowIndexes({1}, false);
    // Changes only what the table is told. The test's window stays active, so the inactive colour
    // has to be chosen by the table and not by the window's state.
    table.setActive(GetParam().active);
    table.setHighlightsSelectedClue(GetParam().highlights);
    EXPECT_EQ(table.selectionShouldUsePrimaryColor(), GetParam().expectActiveColor);
    // Losing the strong colour must not lose the selection.
    EXPECT_EQ(table.selectedRow(), 1);
    const QColor expected = GetParam().expectActiveColor ? activeHighlight : inactiveHighlight;
    EXPECT_EQ(colorInRow(1), expected) << colorInRow(1).name().toStdString();
    EXPECT_EQ(colorInRow(0), QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(States, ClueListHighlight,
    ::testing::Values(HighlightCase {"HighlightingActive", true, true, true}, HighlightCase {"HighlightingInactive", true, false, false},
        HighlightCase {"NotHighlightingActive", false, true, false}, HighlightCase {"NotHighlightingInactive", false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClueListFixture, APaletteWithOneHighlightStillTellsTheTablesApart)
{
    // The desktop's palettes often give both groups the same highlight: the table that does not highlight its
    // clue then shows a quiet grey selection with plain text, never the strong colour.
    QPalette colors = table.palette();
    // With both groups equal, switching between them no longer changes the colour, so the table
    // has to find the quiet one by other means.
    colors.setColor(QPalette::Inactive, QPalette::Highlight, activeHighlight);
    colors.setColor(QPalette::All, QPalette::Text, Qt::black);
    table.setPalette(colors);
    show(plainClues());
    table.selectRowIndexes({1}, false);
    table.setHighlightsSelectedClue(true);
    EXPECT_EQ(colorInRow(1), activeHighlight);
    table.setHighlightsSelectedClue(false);
    const QColor quiet = colorInRow(1);
    EXPECT_NE(quiet, activeHighlight);
    EXPECT_NE(quiet, QColor(Qt::white)) << "the selection vanished";
    // Saturation runs from 0 for pure grey to 255. The strong highlight (200, 30, 30) has about
    // 217, so a limit of 20 admits only greys and near-greys.
    EXPECT_LT(quiet.hsvSaturation(), 20);
    EXPECT_EQ(table.selectionColor().rgb(), quiet.rgb());
    // Its text keeps the plain text colour (the highlighted-text colour would be white on the grey).
    EXPECT_GT(pixelsNear(rowImage(1), QColor(Qt::black)), 10);
}

TEST_F(ClueListFixture, ClicksSelectWithoutTakingFocusAndNotWhileInactive)
{
    show(plainClues());
    // The clicks need viewport coordinates, so the scroll origin is subtracted from the row's
    // centre.
    const auto pointOfRow = [&](int row) { return (table.rectOfRow(row).center() - table.scrollOrigin()).toPoint(); };
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, pointOfRow(1));
    EXPECT_EQ(table.selectedRow(), 1);
    EXPECT_FALSE(table.hasFocus());
    EXPECT_EQ(table.focusPolicy(), Qt::NoFocus);

    // From here on the table believes the application is inactive, so the next click may not move
    // the selection from row 1 to row 2.
    table.setActive(false);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, pointOfRow(2));
    EXPECT_EQ(table.selectedRow(), 1) << "a click that activates the application chose a clue";
}

TEST_F(ClueListFixture, HighlightKeepsTheSelectedRowInViewWithARowOfRoom)
{
    QList<std::shared_ptr<PuzzleClue>> many;
    // Sixty rows are far more than 200 points can show: even at 10 points each, row 40 would begin
    // at 400.
    for (int i = 1; i <= 60; ++i)
        many.append(clue(i, u"Clue %1"_s.arg(i)));
    source.prepareRowSizingTextView(table);
    show(many);
    table.selectRowIndexes({40}, false);
    table.setHighlightsSelectedClue(true);
    const QRectF visible = table.clipBounds();
    EXPECT_TRUE(visible.contains(table.rectOfRow(40)));
    // Either neighbour will do, since the row with room beside it depends on the direction the
    // list scrolled from.
    EXPECT_TRUE(visible.contains(table.rectOfRow(41)) || visible.contains(table.rectOfRow(39)));
    EXPECT_EQ(table.selectedRow(), 40);

    // Already in view: the list does not jump.
    const QPointF origin = table.scrollOrigin();
    // The same call that may scroll when a row is out of view must leave the origin exactly where
    // it was when the row is visible.
    table.setHighlightsSelectedClue(false);
    EXPECT_EQ(table.scrollOrigin(), origin);
}

TEST_F(ClueListFixture, HeaderEndsInALineOfTheBorderColour)
{
    column->headerCell().stringValue = u"ACROSS"_s;
    // stringValue is assigned directly as a member, so the column has to be told that its header
    // cell changed.
    column->headerCellChanged();
    QPalette colors = table.palette();
    colors.setColor(QPalette::Mid, QColor(0, 160, 0));
    table.setPalette(colors);
    show(plainClues());
    QHeaderView *header = table.horizontalHeader();
    ASSERT_TRUE(header->isVisible());
    const QImage image = header->viewport()->grab().toImage();
    // Guarantees that the line three pixels from the bottom, read below, exists.
    ASSERT_GT(image.height(), 2);
    for (const int x : {2, image.width() / 2, image.width() - 3})
        EXPECT_EQ(image.pixelColor(x, image.height() - 1), QColor(0, 160, 0)) << x;
    // Two pixels above the bottom edge the colour must be gone: this is a thin line and not a
    // header filled with the border colour.
    EXPECT_NE(image.pixelColor(image.width() / 2, image.height() - 3), QColor(0, 160, 0));
}

// Runs the same texts over a real 15 × 15 puzzle file, so that punctuation and numbering from
// actual clues are covered.
TEST(ClueListDataSource, FifteenByFifteenFixture)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const auto puzzle
        = CrosswordPuzzle::fromAcrossLiteData(vantrel::test::readFileBytes(fixtures / "puz" / "xpuz__NYT_Jan0710-partially-filled-wrong-rebus.puz"));
    // Ends the test if the file could not be read as a puzzle, before the pointer is used.
    ASSERT_TRUE(puzzle);
    ASSERT_EQ(puzzle->gridWidth(), 15);
    ClueListDataSource source;
    ClueListTableView table;
    // One source serves both lists, so the down clues also have to replace the across clues
    // completely.
    for (const auto &clues : {puzzle->acrossClues(), puzzle->downClues()}) {
        source.setClueList(clues);
        ASSERT_EQ(source.numberOfRows(table), clues.size());
        for (int row = 0; row < clues.size(); ++row) {
            // Quotes, apostrophes and dots are shown in their typographic forms.
            EXPECT_EQ(source.objectValue(table, nullptr, row).toString().toStdString(),
                u"%1. %2"_s.arg(clues.at(row)->displayNumber()).arg(ktStringBySmarteningPunctuation(clues.at(row)->text())).toStdString());
        }
    }
}
} // namespace
