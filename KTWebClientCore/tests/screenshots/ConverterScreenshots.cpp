// A sample page converted to styled text and shown in a text view, in the light and dark appearances: bold,
// italic, underline, strikethrough, superscript and subscript, and a paragraph with a line height. Run under Xvfb
// by scripts/screenshots (once per scale); the PNGs go to the folder named by --output.

#include <KTWebClientCore/HTML/KTHTMLDocument.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Controls/AttributedString.h>

#include <AttributedTextDocument.h>
#include <ScreenshotSupport.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

using namespace Qt::StringLiterals;

namespace
{

const QString Sample = uR"(<body>
<p>Plain text, <b>bold</b>, <i>italic</i>, <u>underlined</u>, <s>struck through</s> and <u>both <s>kinds</s></u>.</p>
<p>E = mc<sup>2</sup>, H<sub>2</sub>O and x<sup>n<sup>2</sup></sup> at 12 points.</p>
<p style="font: italic bold 16px/2 'DejaVu Serif', serif">A 16-point serif paragraph with a line height of 32 points, long enough to wrap onto a second line in the view.</p>
<p style="font-family: 'Liberation Mono'; font-size: 14px">Fixed pitch at 14 points<br>after a line break.</p>
</body>)"_s;

void show(QTextEdit &view, const platform::AttributedString &styled)
{
    view.clear();
    vantrel::test::insertAttributedString(*view.document(), styled);
}

void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const int scale = qRound(qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_s).toDouble());
    const auto document = KTHTMLDocument::makeWithHTMLString(Sample);
    if (!document)
        return 1;
    bool ok = true;
    for (const bool dark : {false, true}) {
        platform::Appearance::setApplicationAppearance(platform::Appearance(dark ? platform::Appearance::Name::Dark : platform::Appearance::Name::Light));
        QTextEdit view;
        view.setReadOnly(true);
        view.resize(560, 460);
        view.move(40, 40);
        view.setWindowTitle(u"Converted HTML"_s);
        show(view, document->attributedString(false));
        view.moveCursor(QTextCursor::Start);
        view.show();
        settle();
        const QRect area = view.frameGeometry().adjusted(-8, -8, 8, 8);
        ok = vantrel::test::saveScreenArea(view.screen(), area, folder, u"converted-html-"_s + (dark ? u"dark"_s : u"light"_s) + u"@%1x.png"_s.arg(scale))
            && ok;
    }
    return ok ? 0 : 1;
}
