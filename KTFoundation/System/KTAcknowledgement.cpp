/*
 * Builds the credit records that the acknowledgements window shows. Each record is a heading plus
 * two ready-made HTML fragments, fixed when it is constructed and then only read. One function
 * returns the records for Qt and ICU, in that order, and the other two return empty lists of the
 * same type, so a caller can treat all three alike.
 */
#include <KTFoundation/System/KTAcknowledgement.h>

using namespace Qt::StringLiterals;

// The strings are taken by value and moved into place, so a caller passing temporaries, as the
// list below does, pays for no copy.
KTAcknowledgement::KTAcknowledgement(QString headingText, QString copyrightHTML, QString additionalHTML)
    : m_headingText(std::move(headingText))
    , m_copyrightHTML(std::move(copyrightHTML))
    , m_additionalHTML(std::move(additionalHTML))
{
}

QList<std::shared_ptr<KTAcknowledgement>> acknowledgements()
{
    // Adjacent literals are joined before the suffix applies, so the single _s at the end turns
    // the whole run into one QString. A comma too many between the pieces would change the number
    // of constructor arguments. Within the fragments the markup has to stay balanced across the
    // pieces.
    return {
        std::make_shared<KTAcknowledgement>(u"Qt"_s,
            u"Copyright © The Qt Company Ltd. and other contributors.<br />"
            u"<a href=\"https://www.qt.io/\">https://www.qt.io/</a>"_s,
            u"<p>Qt is used under the terms of the GNU Lesser General Public License version 3 as published by the Free Software "
            u"Foundation. Its international URL handling and the conversion of host names to and from their ASCII form "
            u"(IDNA) come from this package.</p>"
            u"<p>The text of the licence is at <a href=\"https://www.gnu.org/licenses/lgpl-3.0.html\">https://www.gnu.org/licenses/lgpl-3.0.html</a>; "
            u"the source code of the Qt libraries is available from the distribution that installed them.</p>"_s),
        std::make_shared<KTAcknowledgement>(u"ICU (International Components for Unicode)"_s,
            u"Copyright © 1991-2022 Unicode, Inc.<br />"
            u"<a href=\"https://icu.unicode.org/\">https://icu.unicode.org/</a>"_s,
            u"<p>Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated documentation "
            u"files (the \"Software\"), to deal in the Software without restriction, including without limitation the rights to use, copy, "
            u"modify, merge, publish, distribute, sublicense, and/or sell copies of the Software, and to permit persons to whom the "
            u"Software is furnished to do so, subject to the following conditions:</p>"
            u"<p>The above copyright notice and this permission notice shall be included in all copies or substantial portions of the "
            u"Software.</p>"
            u"<p>THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE "
            u"WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR "
            u"COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, "
            u"ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.</p>"_s),
    };
}

QList<std::shared_ptr<KTAcknowledgement>> softwareUpdateAcknowledgements()
{
    // An empty list, not a null value, so callers can loop over it or append it without a special
    // case.
    return {};
}

QList<std::shared_ptr<KTAcknowledgement>> mediaBrowserAcknowledgements()
{
    return {};
}
