#pragma once

#include <Gridscape/gridscape_export.h>

#include <QWidget>

/** The container of everything on the printed pages: it fills the printing view, pages stacked top to bottom. */
class GRIDSCAPE_EXPORT PrintingMarginsView : public QWidget
{
    Q_OBJECT
public:
    explicit PrintingMarginsView(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }
};
