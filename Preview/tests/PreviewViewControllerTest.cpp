// The preview in the test process: a page built from the fixed configuration for each puzzle format, the
// completion answered once and later than the request, refusals that add no view, repeated previews, and a
// layout whose root view is no placard.

#include "PreviewTestSupport.h"

#include <Preview/PreviewViewController.h>

#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/Printing/MacPrintingView.h>

#include <KTUIKit/Views/KTPlacard.h>

#include <KTFoundation/Errors/KTErrorUtilities.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace vantrel::preview::test;

namespace
{

MacPrintingView *printedPage(PreviewViewController &controller)
{
    KTPlacard *container = controller.quickLookContainerView();
    return container ? container->findChild<MacPrintingView *>() : nullptr;
}

TEST(PreviewConfiguration, IsTheFixedOnePageConfiguration)
{
    const PuzzlePrintConfig config = PreviewViewController::previewPrintConfig();
    EXPECT_EQ(config.baseFont.family(), QApplication::font().family());
    EXPECT_EQ(config.baseFont.pointSizeF(), 12);
    EXPECT_EQ(config.paperSize, QSizeF(618, 800));
    EXPECT_EQ(config.printableRect, QRectF(24, 24, 570, 752));
    EXPECT_EQ(config.elements,
        (QList<PuzzlePrintElement> {PuzzlePrintElement::grid, PuzzlePrintElement::gridUserLetters, PuzzlePrintElement::clues, PuzzlePrintElement::header}));
    EXPECT_EQ(config.gridPosition, GridPagePosition::topLeft);
    EXPECT_TRUE(config.fitSinglePage);
    EXPECT_EQ(config.inkValue, 0);
    EXPECT_EQ(config.inkValueForText, 0);
    EXPECT_EQ(config.clueSizePriority, 0.5);
    EXPECT_EQ(config.gridSizePriority, 0.65);
}

class PreviewFormats : public ::testing::TestWithParam<PuzzleSource>
{
};

TEST_P(PreviewFormats, ShowsOnePrintedPageOnARoundedWhitePage)
{
    QTemporaryDir folder;
    const std::optional<QString> path = stagePuzzle(folder, GetParam());
    if (!path)
        GTEST_SKIP() << "outside puzzle fixtures not found";

    PreviewViewController controller;
    const Answer answer = prepare(controller, *path);
    ASSERT_EQ(answer.calls, 1);
    ASSERT_FALSE(answer.error) << qPrintable(answer.error->localizedDescription());
    EXPECT_EQ(controller.preferredContentSize(), QSizeF(618, 800));

    auto *root = qobject_cast<KTPlacard *>(controller.view());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->size(), QSize(618, 800));
    EXPECT_EQ(root->fillColor(), platform::Color::white());
    EXPECT_EQ(root->cornerRadius(), 6);

    MacPrintingView *page = printedPage(controller);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageCount(), 1);
    EXPECT_EQ(page->printConfig(), PreviewViewController::previewPrintConfig());
    EXPECT_EQ(page->geometry(), controller.quickLookContainerView()->rect()) << "the page fills its container";
    EXPECT_EQ(page->mapTo(root, QPoint(0, 0)), QPoint(24, 24));
    ASSERT_TRUE(page->gridView());
    EXPECT_EQ(page->gridView()->options().letters, PrintedGridLetters::user);
    EXPECT_FALSE(page->clueLayoutTextViews().isEmpty()) << "the clues are printed";
    EXPECT_EQ(page->contentRects().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, PreviewFormats,
    ::testing::Values(PuzzleSource {"Native", false, "native-full.vantrel", "vantrel"},
        PuzzleSource {"AcrossLite", true, "puz/shortyz__2010-7-4-LosAngelesTimes.puz", "puz"},
        PuzzleSource {"AcrossLitePartlySolved", true, "puz/xpuz__NYT_Jan0710-partially-filled-wrong-rebus.puz", "puz"},
        PuzzleSource {"NYTJSON", true, "nyt-json/lin313__crosswords_2023_01_01.json", "nytjson"},
        PuzzleSource {"UclickXML", true, "uclick-xml/shortyz__usatodaytest.xml", "uclickxml"}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedFile
{
    const char *name;
    const char *fileName;
    std::optional<QByteArray> bytes; // nothing: no file
};

class PreviewRefusals : public ::testing::TestWithParam<RefusedFile>
{
};

TEST_P(PreviewRefusals, AnswerTheLoadFailureAndAddNoView)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromUtf8(GetParam().fileName));
    if (GetParam().bytes) {
        ASSERT_TRUE(writeFile(path, *GetParam().bytes));
    }

    PreviewViewController controller;
    const Answer answer = prepare(controller, path);
    ASSERT_EQ(answer.calls, 1);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->domain(), KTSimpleErrorDomain);
    EXPECT_EQ(answer.error->code(), 1);
    EXPECT_EQ(answer.error->localizedDescription(), u"Failed to load puzzle data for preview"_s);
    EXPECT_FALSE(controller.isViewLoaded());
    EXPECT_FALSE(printedPage(controller));
}

INSTANTIATE_TEST_SUITE_P(Files, PreviewRefusals,
    ::testing::Values(RefusedFile {"AnotherKind", "notes.txt", QByteArray("A shopping list\n")},
        RefusedFile {"GarbageNamedPuz", "garbage.puz", QByteArray(4096, '\x5a')}, RefusedFile {"Empty", "empty.nytjson", QByteArray()},
        RefusedFile {"Missing", "missing.puz", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PreviewRequests, RepeatedPreviewsRegisterTheSameDefaultsAgain)
{
    QTemporaryDir folder;
    const std::optional<QString> path = stagePuzzle(folder, SampleDocument);
    ASSERT_TRUE(path);
    for (int request = 0; request < 3; ++request) {
        PreviewViewController controller;
        const Answer answer = prepare(controller, *path);
        ASSERT_EQ(answer.calls, 1) << request;
        EXPECT_FALSE(answer.error) << request;
        EXPECT_TRUE(printedPage(controller)) << request;
    }
    const QVariantMap &defaults = VantrelPreferences::defaultValues();
    ASSERT_FALSE(defaults.isEmpty());
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        EXPECT_EQ(platform::UserDefaults::standard().objectForKey(it.key()), it.value()) << qPrintable(it.key());
}

TEST(PreviewRequests, ARootViewThatIsNoPlacardKeepsItsLook)
{
    platform::LayoutRegistry::registerLayout(u"VantrelPreview"_s, u"PreviewViewController"_s, [](QObject *owner) -> QWidget * {
        auto *root = new QWidget;
        root->resize(618, 800);
        auto *container = new KTPlacard(root);
        container->setGeometry(24, 24, 570, 752);
        qobject_cast<PreviewViewController *>(owner)->setQuickLookContainerView(container);
        return root;
    });
    QTemporaryDir folder;
    const std::optional<QString> path = stagePuzzle(folder, SampleDocument);
    ASSERT_TRUE(path);
    {
        PreviewViewController controller;
        const Answer answer = prepare(controller, *path);
        ASSERT_EQ(answer.calls, 1);
        EXPECT_FALSE(answer.error);
        EXPECT_FALSE(qobject_cast<KTPlacard *>(controller.view()));
        EXPECT_FALSE(controller.view()->autoFillBackground());
        EXPECT_FALSE(controller.quickLookContainerView()->fillColor()) << "only a root placard becomes the white page";
        EXPECT_TRUE(printedPage(controller)) << "the page is shown all the same";
    }
    PreviewViewController::registerDefaultLayout();
}

} // namespace
