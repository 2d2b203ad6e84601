#pragma once

#include <QtCore/QObject>
#include <QtGui/QTextObjectInterface>

/** Lays out and draws a token field's tokens: each a rounded box around the text its token shows. */
class KTTokenObjectInterface : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int ObjectType = QTextFormat::UserObject + 41;
    static constexpr int RepresentedObjectProperty = QTextFormat::UserProperty + 41;
    static constexpr int DisplayStringProperty = QTextFormat::UserProperty + 42;

    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
};
