/*
 * Formats a font's family and size as CSS values, asking Qt which family the system uses.
 */
#include "FontCSSProperties.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>

QString cssDecimal(double number)
{
    QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
    // Letters mark forms that must not get a fraction: an exponent as in 1e+20, nan and inf.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

FontCSSProperties fontCSSProperties(const QString &familyName, double pointSize)
{
    // The platform's system-font family stands for "whatever the system uses" in our own renderers.
    QString systemFamily;
    // Without a GUI application the font database is not asked, and only an empty name counts as
    // the system font.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const bool isSystemFont = familyName.isEmpty() || familyName == systemFamily;
    return FontCSSProperties {isSystemFont ? QStringLiteral("-apple-system") : familyName, cssDecimal(pointSize) + QStringLiteral("px")};
}
