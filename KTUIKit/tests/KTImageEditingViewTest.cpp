// The image well: its drawing, the clicks that open the chooser, drops and pastes, export, the local file,
// animation under a manual clock and what screen readers see.

#include <KTUIKit/Images/KTImageEditingView.h>
#include <KTUIKit/Images/KTImagePicker.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Accessibility/AccessibilityCustomAction.h>
#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Services/Pasteboard.h>

#include "ImageWellTestSupport.h"
#include <ScriptedOpenPanelRunner.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using vantrel::test::ScriptedOpenPanelRunner;

namespace
{

// Any visible grey (the prompt's text, however small and light its antialiased strokes).
bool isVisibleGrey(QRgb pixel)
{
    // Two channel differences under 6 rather than equality let blended text edges count, while a
    // saturated colour such as pure red, with a difference of 255, fails. An alpha of 0 is ruled
    // out first, since transparent black also has three equal channels and would pass as grey.
    return qAlpha(pixel) > 0 && std::abs(qGreen(pixel) - qRed(pixel)) < 6 && std::abs(qBlue(pixel) - qRed(pixel)) < 6;
}

// The stricter test, used to measure the frame. Red must lie from 157 to 215, the other two
// channels within 3 of it and alpha above half, so faint antialiased edge pixels don't widen the
// measured frame.
bool isPromptGrey(QRgb pixel)
{
    return qAlpha(pixel) > 128 && std::abs(qRed(pixel) - 186) < 30 && std::abs(qGreen(pixel) - qRed(pixel)) < 4 && std::abs(qBlue(pixel) - qRed(pixel)) < 4;
}

// Paints the view without a window, so drawing tests need neither show() nor an event loop.
QImage rendered(QWidget &view)
{
    // A new QImage holds undefined pixels, so it must be filled before painting.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the palette's background out. With a grey
    // background painted in, the grey counters would match the empty parts of the view as well.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The widest run of prompt-grey pixels across the well's left frame edge (x 4 to 16) over its middle rows.
int leftFrameWidth(const QImage &image)
{
    int widest = 0;
    // The middle half leaves out the top and bottom edges, where a horizontal stretch of frame
    // would fill the whole x range. At a height of 100 the rows are 25 to 74.
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
        int run = 0;
        for (int x = 4; x <= 16; ++x)
            run += isPromptGrey(image.pixel(x, y)) ? 1 : 0;
        // Keeping the largest count means that rows where the frame has a gap or a partly covered
        // edge don't lower the result.
        widest = std::max(widest, run);
    }
    return widest;
}

// QRect's bottom() and right() are the last row and column inside the rectangle, hence the
// inclusive comparisons. The area must lie within the image.
int greyPixelsIn(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isVisibleGrey(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The size serves as both pixel size and logical size, so one pixel is one unit and the tests can
// compare sizes without a scale factor.
std::shared_ptr<KTImage> solidImage(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return KTImage::fromPlatformNativeImage(KTNativeImage {image, QSizeF(size)});
}

// Gives each test a scripted chooser in place of a real open panel, and a scratch directory that
// goes away with the fixture.
class KTImageEditingViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runner = ScriptedOpenPanelRunner::install();
        // Drops a shared picker an earlier test may have left, so none of its state reaches this
        // one. TearDown() does the same for the tests that follow.
        KTImagePicker::setShared(nullptr);
    }
    void TearDown() override
    {
        ScriptedOpenPanelRunner::uninstall();
        KTImagePicker::setShared(nullptr);
    }

    // Returns the full path. The local QFile is destroyed on return, which flushes and closes it,
    // so the bytes are on disk before the caller hands the path to a view.
    QString writeFile(const QString &name, const QByteArray &data)
    {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }

    // Declared before the directory, so it is set up first and undone last.
    vantrel::test::ScopedTemporaryLocation temporary;
    QTemporaryDir files;
    // Tests fill its choices before the chooser opens and read its panels afterwards to see how
    // often and with what options it was opened.
    std::shared_ptr<ScriptedOpenPanelRunner> runner;
};

struct DrawingCase
{
    const char *name;
    QSize size;
    bool editable;
    bool withImage;
    // In pixels, as leftFrameWidth() counts them.
    int frameWidth; // 0: no frame
    // Whether grey is expected in the middle of the view, which is how the prompt is detected; its
    // wording isn't read.
    bool text;
};

class KTImageEditingViewDrawing : public KTImageEditingViewTest, public ::testing::WithParamInterface<DrawingCase>
{
};

// The view is set up completely before it is rendered once, so each case judges a final state and
// not a change between states.
TEST_P(KTImageEditingViewDrawing, FrameAndPromptOnlyWhileEmpty)
{
    const DrawingCase &c = GetParam();
    KTImageEditingView view;
    view.resize(c.size);
    view.setEditable(c.editable);
    if (c.withImage)
        view.setImageWrapper(solidImage(QSize(30, 30), Qt::red));
    const QImage image = rendered(view);
    EXPECT_EQ(leftFrameWidth(image), c.frameWidth);
    // Starting 18 pixels in keeps clear of the strip up to x 16 where the frame is measured, so
    // the frame can't be taken for text. A 100 by 100 view leaves 64 by 64 pixels, and a 60 by 200
    // view leaves 24 by 164.
    const QRect middle = QRect(QPoint(), c.size).adjusted(18, 18, -18, -18);
    EXPECT_EQ(greyPixelsIn(image, middle) > 0, c.text);
    if (c.withImage) {
        // The 30 by 30 image covers about 35 to 65 in both directions of a 100 by 100 view, so the
        // middle pixel is red.
        EXPECT_EQ(image.pixelColor(c.size.width() / 2, c.size.height() / 2), QColor(Qt::red)) << "the image is drawn centred";
    }
}

// The frame is expected to be 4 pixels wide at 100 by 100 but 2 in a view 60 wide. A well that
// isn't editable loses its frame and keeps its prompt, while an image removes both.
INSTANTIATE_TEST_SUITE_P(States, KTImageEditingViewDrawing,
    ::testing::Values(DrawingCase {"EmptyEditable", QSize(100, 100), true, false, 4, true},
        DrawingCase {"NarrowEditable", QSize(60, 200), true, false, 2, true}, DrawingCase {"EmptyNotEditable", QSize(100, 100), false, false, 0, true},
        DrawingCase {"WithImage", QSize(100, 100), true, true, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Covers the prompt property and then the static font fitting behind it, which takes the font by
// reference and returns the size of the fitted text.
TEST_F(KTImageEditingViewTest, PromptTextsAndAnEmptyPromptPaintAtOnce)
{
    KTImageEditingView view;
    EXPECT_EQ(view.dragInstructionsPrompt(), u"Drag an Image Here"_s);
    view.setDragInstructionsPrompt(u"Drop a logo"_s);
    EXPECT_EQ(view.dragInstructionsPrompt(), u"Drop a logo"_s);
    // An empty prompt fits at every size: the frame is drawn and no text is fitted.
    view.setDragInstructionsPrompt(QString());
    view.resize(100, 100);
    const QImage image = rendered(view);
    EXPECT_EQ(leftFrameWidth(image), 4);
    EXPECT_EQ(greyPixelsIn(image, QRect(20, 20, 60, 60)), 0);

    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(28);
    // QSizeF() is the invalid size (-1, -1), not a zero size, so a caller can tell that nothing
    // was fitted.
    EXPECT_EQ(KTImageEditingView::adjustFontSizeToFillRect(font, QRectF(0, 0, 500, 500), QString()), QSizeF());
    EXPECT_EQ(font.pointSizeF(), 28) << "nothing to fit changes nothing";
    // An area without width can hold no text at any size, so the fitting must give up instead of
    // shrinking for ever.
    EXPECT_EQ(KTImageEditingView::adjustFontSizeToFillRect(font, QRectF(0, 0, 0, 40), u"A"_s), QSizeF());
    // A short text in a wide, low area grows no taller than the area.
    const QSizeF fitted = KTImageEditingView::adjustFontSizeToFillRect(font, QRectF(0, 0, 2000, 30), u"A"_s);
    // The width of 2000 would allow a far larger letter, so here the height of 30 has to be the
    // limit.
    EXPECT_LE(fitted.height(), 30);
    EXPECT_LE(font.pointSizeF(), 30);
    // It grows while it fits and then shrinks until it does.
    font.setPointSizeF(4);
    // Starting from 4 points forces the growing direction, and both sides are checked because a
    // long text meets the width before the height.
    const QSizeF grown = KTImageEditingView::adjustFontSizeToFillRect(font, QRectF(0, 0, 200, 100), u"Drag an Image Here"_s);
    EXPECT_GT(font.pointSizeF(), 4);
    EXPECT_LE(grown.width(), 200);
    EXPECT_LE(grown.height(), 100);
}

// One row says how the view is set up, how it is clicked and whether a chooser must appear.
struct ClickCase
{
    const char *name;
    bool singleClick;
    bool editable;
    int clicks;
    bool opensChooser;
};

class KTImageEditingViewClicks : public KTImageEditingViewTest, public ::testing::WithParamInterface<ClickCase>
{
};

// Follows a click from the window through the chooser to the loaded image. Where no chooser is
// expected, the count of panels is the whole test.
TEST_P(KTImageEditingViewClicks, OpenTheChooserAtTheRightCount)
{
    const ClickCase &c = GetParam();
    QWidget window;
    // The window owns the view through the parent pointer and deletes it at the end of the test.
    auto *view = new KTImageEditingView(&window);
    view->resize(100, 100);
    view->setShouldEditWithSingleClick(c.singleClick);
    view->setEditable(c.editable);
    window.resize(100, 100);
    window.show();
    // The clicks go to windowHandle(), which exists once the window has been shown, and waiting
    // for exposure keeps them from arriving before the window is ready.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString png = writeFile(u"chosen.png"_s, vantrel::test::pngData(QSize(12, 8)));
    // The answer must be in place before the click, because the checks below read the chosen file
    // as soon as the click returns.
    runner->choices = {{QUrl::fromLocalFile(png)}};
    // Through the window, so Qt itself turns the second press of a double click into a double-click event.
    if (c.clicks == 2)
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    else
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    // For a double click this also proves that the two presses together open one chooser and not
    // two.
    ASSERT_EQ(runner->panels.size(), c.opensChooser ? 1 : 0);
    if (c.opensChooser) {
        // The chooser belongs to the window that holds the view, not to the view itself.
        EXPECT_EQ(runner->panels.first().window, &window);
        EXPECT_FALSE(runner->panels.first().options.allowsMultipleSelection);
        ASSERT_TRUE(view->localImageFile());
        // The record names the chosen file itself, not a copy.
        EXPECT_EQ(view->localImageFile()->originalFilepath, png);
        ASSERT_TRUE(view->imageWrapper());
        EXPECT_EQ(view->imageWrapper()->size(), QSizeF(12, 8));
    }
}

// The single-click flag lowers the count needed from two to one. It doesn't override editable:
// SingleNotEditable sets the flag and still opens nothing.
INSTANTIATE_TEST_SUITE_P(Counts, KTImageEditingViewClicks,
    ::testing::Values(ClickCase {"SingleWithFlag", true, true, 1, true}, ClickCase {"SingleWithoutFlag", false, true, 1, false},
        ClickCase {"DoubleWithoutFlag", false, true, 2, true}, ClickCase {"DoubleNotEditable", false, false, 2, false},
        ClickCase {"SingleNotEditable", true, false, 1, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Uses one view throughout, so each drop also has to replace what the one before it left.
TEST_F(KTImageEditingViewTest, DropsOfAFileAnImageAndAnUnsupportedType)
{
    QWidget window;
    auto *view = new KTImageEditingView(&window);
    view->resize(100, 100);
    window.show();
    // Plays both halves of a drag as Qt would: the drop is sent only if the enter event was
    // accepted. False therefore means a refusal at either stage. The events keep a pointer to the
    // data, which must outlive them.
    const auto drop = [&](QMimeData &data) {
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        if (!enter.isAccepted())
            return false;
        // The source offers copy and move. The well must settle on copy, since a move would let
        // the source delete its original.
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent dropEvent(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &dropEvent);
        return dropEvent.isAccepted();
    };

    QMimeData text;
    text.setText(u"hello"_s);
    // Plain text is a type the well doesn't take, and the refused drag must leave it empty.
    EXPECT_FALSE(drop(text));
    EXPECT_FALSE(view->imageWrapper());

    const QString png = writeFile(u"dropped.png"_s, vantrel::test::pngData(QSize(10, 20)));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(png)});
    EXPECT_TRUE(drop(file));
    ASSERT_TRUE(view->localImageFile());
    EXPECT_EQ(view->localImageFile()->originalFilepath, png);
    EXPECT_EQ(view->imageWrapper()->size(), QSizeF(10, 20));

    QMimeData image;
    image.setData(u"image/png"_s, vantrel::test::pngData(QSize(7, 5)));
    EXPECT_TRUE(drop(image));
    ASSERT_TRUE(view->localImageFile());
    // Raw image bytes come without a path, so the well stores them in a temporary file. That way
    // localImageFile() is set after both kinds of drop.
    EXPECT_TRUE(KTLocalFile::isTemporaryImageFile(view->localImageFile()->originalFilepath.value_or(QString())));
    EXPECT_EQ(view->imageWrapper()->size(), QSizeF(7, 5));

    // The same file was accepted above, so the refusal can come only from the editable flag.
    view->setEditable(false);
    QMimeData refused;
    refused.setUrls({QUrl::fromLocalFile(png)});
    EXPECT_FALSE(drop(refused)) << "a well that is not editable takes no drop";
}

// Gives the well a good image first, so that a refused drop can be told from one that clears it.
TEST_F(KTImageEditingViewTest, ADroppedFifoOrOversizedFileIsRefusedAtOnce)
{
    QWidget window;
    auto *view = new KTImageEditingView(&window);
    view->resize(100, 100);
    window.show();
    const QString png = writeFile(u"kept.png"_s, vantrel::test::pngData(QSize(10, 20)));
    auto kept = std::make_shared<KTLocalFile>();
    kept->originalFilepath = png;
    view->setLocalImageFile(kept);
    ASSERT_TRUE(view->imageWrapper());

    const QString fifo = files.filePath(u"pipe.png"_s);
    // Nobody writes to this pipe, so opening it for a plain read would block. If the type check
    // were lost, the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Sparse: a size past the bound costs no disk.
    QFile huge(files.filePath(u"huge.png"_s));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte past the limit is the smallest size that has to be refused.
    ASSERT_TRUE(huge.resize(KTImage::MaximumFileSize + 1));
    huge.close();
    for (const QString &path : {fifo, huge.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // Whether the enter event is accepted is left open here, and the drop is sent either way.
        // The existing image must survive at whichever stage the refusal comes.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDropEvent dropEvent(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &dropEvent);
        ASSERT_TRUE(view->localImageFile());
        EXPECT_EQ(view->localImageFile()->originalFilepath, png) << "the well keeps its image";
        EXPECT_EQ(view->imageWrapper()->size(), QSizeF(10, 20));
        // Read directly too, the image refuses both without waiting.
        EXPECT_EQ(KTImage::fromContentsOfFile(path), nullptr);
    }
}

TEST_F(KTImageEditingViewTest, PasteOnlyWhileEditable)
{
    KTImageEditingView view;
    // The clipboard takes ownership in setMimeData(), so the data is allocated with new and not
    // deleted here.
    auto *data = new QMimeData;
    data->setData(u"image/png"_s, vantrel::test::pngData(QSize(9, 9)));
    QGuiApplication::clipboard()->setMimeData(data);
    const platform::UserInterfaceItem pasteItem {u"paste:"_s, 0, nullptr};
    // False has to come first. An image pasted in the editable round would stay in the view and
    // break the expectation that the other round leaves it empty.
    for (const bool editable : {false, true}) {
        view.setEditable(editable);
        EXPECT_EQ(view.validateUserInterfaceItem(pasteItem), editable);
        if (view.validateUserInterfaceItem(pasteItem))
            view.performAction(u"paste:"_s, nullptr);
        EXPECT_EQ(view.imageWrapper() != nullptr, editable) << "editable " << editable;
    }
    EXPECT_EQ(view.imageWrapper()->size(), QSizeF(9, 9));
    // The clipboard is shared by the whole process, so the image would otherwise be there for
    // later tests.
    QGuiApplication::clipboard()->clear();
}

TEST_F(KTImageEditingViewTest, ExportFormatsAndSizes)
{
    // The smaller of the two ratios scales both sides, and a size that already fits isn't
    // enlarged. For 300 by 101 within 100 by 100 the ratio is one third, and 33.67 becomes the
    // whole pixel count 34.
    for (const auto &[size, maximum, expected] :
        {std::tuple {QSizeF(400, 200), QSizeF(100, 100), QSizeF(100, 50)}, std::tuple {QSizeF(200, 400), QSizeF(100, 100), QSizeF(50, 100)},
            std::tuple {QSizeF(50, 50), QSizeF(100, 100), QSizeF(50, 50)}, std::tuple {QSizeF(300, 101), QSizeF(100, 100), QSizeF(100, 34)}})
        EXPECT_EQ(KTImageEditingView::constrainedPixelSize(size, maximum.width(), maximum.height()), expected);

    KTImageEditingView view;
    // An empty view exports nothing, yet it still names a format, PNG, for an image to come.
    EXPECT_EQ(view.dataForImage(), std::nullopt);
    EXPECT_EQ(view.dataForImageConstrainedToMaxSize(10, 10), std::nullopt);
    EXPECT_EQ(view.imageDataFormat(), u"image/png"_s);
    EXPECT_EQ(view.defaultBitmapImageTypeForImageData(), KTBitmapImageFileType::png);

    auto file = std::make_shared<KTLocalFile>();
    file->originalFilepath = writeFile(u"wide.jpeg"_s, vantrel::test::encoded(vantrel::test::asymmetricImage(400, 200), "jpeg"));
    view.setLocalImageFile(file);
    EXPECT_EQ(view.imageDataFormat(), u"image/jpeg"_s) << "the local file's type";
    // Decoding the exported bytes again checks the real encoding and size, not just what the view
    // says about them.
    const auto scaled = KTImage::fromData(view.dataForImageConstrainedToMaxSize(100, 100).value_or(QByteArray()));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), QSizeF(100, 50));
    EXPECT_EQ(scaled->nativeFormatMIMEType(), u"image/jpeg"_s);
    // A format set by hand wins over the type of the local file.
    view.setImageDataFormat(u"image/png"_s);
    const auto png = KTImage::fromData(view.dataForImage().value_or(QByteArray()));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->nativeFormatMIMEType(), u"image/png"_s);
    // The unconstrained export keeps the full size, which also shows that the earlier scaled
    // export left the view's own image alone.
    EXPECT_EQ(png->size(), QSizeF(400, 200));
}

// Counts notifications, so the tests can tell one change from two or none.
class DelegateSpy : public QObject, public KTImageEditingViewDelegate
{
public:
    int changes = 0;
    void imageEditingViewImageDidChange(KTImageEditingView *) override { ++changes; }
};

TEST_F(KTImageEditingViewTest, LocalFileFollowsTheImageAndAnUnreadableFileShowsItsIcon)
{
    KTImageEditingView view;
    DelegateSpy delegate;
    // A delegate that doesn't implement the callbacks. The view must accept it and simply report
    // nothing.
    QObject silent;
    view.setDelegate(&delegate);
    auto file = std::make_shared<KTLocalFile>();
    file->originalFilepath = writeFile(u"notes.txt"_s, "not an image");
    view.setLocalImageFile(file);
    // Setting the file also sets an image, but the delegate hears of it once.
    EXPECT_EQ(delegate.changes, 1);
    ASSERT_TRUE(view.imageWrapper()) << "a file without an image shows its icon";
    EXPECT_FALSE(view.image().isNull());
    view.setLocalImageFile(file);
    EXPECT_EQ(delegate.changes, 1) << "the same record again changes nothing";

    view.setUserSpecifiedFileName(u"My Notes"_s);
    // The name is written through to the shared record, so whoever else holds that record sees it
    // too.
    EXPECT_EQ(file->userSpecifiedFileName, u"My Notes"_s);
    view.setImageWrapper(solidImage(QSize(4, 4), Qt::blue));
    EXPECT_EQ(view.localImageFile(), file) << "a new image keeps the file";
    // The type comes from the original text file, even though the view now shows a blue image.
    EXPECT_EQ(view.mimeTypeForOriginalFile(), u"text/plain"_s);
    view.setDelegate(&silent);
    view.setImage({});
    EXPECT_EQ(view.localImageFile(), nullptr) << "no image, no file";
    EXPECT_EQ(view.userSpecifiedFileName(), std::nullopt);
    // One more change was reported before the silent object took the spy's place. Clearing the
    // image came after that, so the spy's count stays at 2.
    EXPECT_EQ(delegate.changes, 2);
    // An empty view has no natural size, and (-1, -1) tells the layout so.
    EXPECT_EQ(view.intrinsicContentSize(), QSizeF(-1, -1));
}

// The test advances time itself, so no real waiting is involved and the frame shown at each moment
// is exact.
TEST_F(KTImageEditingViewTest, AnimatedImageStepsThroughItsFramesOnTheClock)
{
    auto clock = std::make_shared<platform::ManualClock>();
    // Must be in force before the view starts its animation, or the timer would run on the real
    // clock and advance() would not move it.
    platform::ScopedClock scoped(clock);
    KTImageEditingView view;
    const auto gif = KTImage::fromData(vantrel::test::gifData(3));
    ASSERT_TRUE(gif && gif->isAnimatable());
    view.setImageWrapper(gif);
    const auto frameColor = [&] { return view.image().image.pixelColor(0, 0); };
    const QColor first = frameColor();
    // Each of the three frames lasts 0.1 s. Half of that must not change the picture; the steps
    // after it reach 0.1, 0.2 and 0.3 s, which show the second frame, the third and the first
    // again.
    clock->advance(0.05);
    EXPECT_EQ(frameColor(), first);
    clock->advance(0.05);
    const QColor second = frameColor();
    EXPECT_NE(second, first);
    clock->advance(0.1);
    EXPECT_NE(frameColor(), second);
    clock->advance(0.1);
    EXPECT_EQ(frameColor(), first) << "it loops";
    view.setImageWrapper(nullptr);
    // Taking the image away has to stop the animation timer, not just leave it firing for nothing.
    EXPECT_EQ(platform::Timer::validTimerCount(), 0);
}

TEST_F(KTImageEditingViewTest, ScreenReadersSeeAnImageWithTwoPseudoButtonsThatFollowTheWindow)
{
    // The platform's accessibility comes with its application-wide event filter, which a running program has.
    (void)platform::currentEvent();
    QWidget window;
    window.resize(300, 200);
    // Away from the screen's corner, screen and window coordinates differ, so a frame given in the
    // wrong system shows up.
    window.move(100, 100);
    auto *view = new KTImageEditingView(&window);
    view->setGeometry(20, 30, 120, 80);
    window.show();
    const auto children = view->accessibilityElements();
    // Asks through Qt's own interface, the way a screen reader reaches the view, while children
    // holds the platform's elements for the same two buttons.
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(interface);
    EXPECT_EQ(interface->role(), QAccessible::Graphic);
    EXPECT_EQ(interface->text(QAccessible::Name), u"Selectable Image"_s);
    EXPECT_EQ(interface->childCount(), 2);
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0]->label(), u"Remove…"_s);
    EXPECT_EQ(children[1]->label(), u"Choose…"_s);
    EXPECT_EQ(children[0]->role(), QAccessible::Button);
    EXPECT_EQ(view->accessibilityElements(), children) << "built once";
    // The pseudo buttons have no area of their own: both report the whole view, here the first and
    // below the second.
    EXPECT_EQ(children[0]->screenFrame(), QRectF(view->mapToGlobal(QPoint()), view->size()));

    window.move(400, 300);
    view->resize(150, 90);
    // The element was fetched before the move and the resize, so its frame must be worked out when
    // asked for and not stored at creation.
    EXPECT_EQ(children[1]->screenFrame(), QRectF(view->mapToGlobal(QPoint()), QSizeF(150, 90))) << "the frame follows the window";

    view->setImageWrapper(solidImage(QSize(4, 4), Qt::blue));
    auto *remove = dynamic_cast<KTAccessibilityPseudoButton *>(children[0].get());
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->accessibilityPerformPress());
    EXPECT_FALSE(view->imageWrapper());
    // Goes through the custom action instead of a press, so both ways of triggering a pseudo
    // button are covered.
    children[1]->customActions().first()->perform();
    EXPECT_EQ(runner->panels.size(), 1) << "Choose… opens the chooser";
    view->setEditable(false);
    // Removing and choosing are edits, so a view that can't be edited offers neither button.
    EXPECT_TRUE(view->accessibilityElements().isEmpty());
}

} // namespace
