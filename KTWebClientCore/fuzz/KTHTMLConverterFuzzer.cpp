// Feeds arbitrary bytes through the forgiving HTML parse and converts the page to styled text in both line-height
// modes, then lays the result out in a text document of a fixed width, as a text view showing it does. The runs
// must stay inside the text and in order.

#include <KTWebClientCore/Converter/KTHTMLConverter.h>
#include <KTWebClientCore/HTML/KTHTMLDocument.h>

#include <AttributedTextDocument.h>

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace
{

template<class Runs>
void checkRuns(const Runs &runs, qsizetype length)
{
    qsizetype end = 0;
    for (const auto &run : runs) {
        if (run.start < end || run.length < 0 || run.start + run.length > length)
            __builtin_trap();
        end = run.start + run.length;
    }
}

void layOut(const platform::AttributedString &styled)
{
    QTextDocument document;
    document.setTextWidth(400);
    vantrel::test::insertAttributedString(document, styled);
    (void)document.documentLayout()->documentSize();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Fonts come from the desktop's font database, which needs the application object. Never destroyed: a
    // static one ends after Qt's thread storage, which orphans the font caches of every layout and reads as a
    // leak at exit. The process's end frees it all.
    new QGuiApplication(*argc, *argv);
    QLoggingCategory::setFilterRules(u"vantrel.*=false"_s);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto document = KTHTMLDocument::makeWithData(bytes);
    if (!document)
        return 0;
    for (const bool compatibilityMode : {true, false}) {
        KTHTMLConverter converter(*document, compatibilityMode);
        const platform::AttributedString styled = converter.convert();
        checkRuns(styled.runs, styled.string.size());
        checkRuns(styled.paragraphRuns, styled.string.size());
        if (!compatibilityMode)
            layOut(styled);
    }
    return 0;
}
