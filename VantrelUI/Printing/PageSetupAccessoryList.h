#pragma once

#include <VantrelUI/Printing/PageSetupViewController.h>

#include <QBoxLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

/**
 * The options pages a print or page-setup panel shows beside its own controls: the panel owns their
 * controllers, the pages sit in a column of the panel's layout, and controllers deleted elsewhere drop out.
 */
class PageSetupAccessoryList
{
public:
    /** Takes \a controller into \a panel and shows its page at the top of a column of \a columns. */
    void add(PageSetupViewController *controller, QObject *panel, QBoxLayout *columns)
    {
        controller->setParent(panel);
        m_controllers.append(controller);
        if (QWidget *view = controller->view()) {
            columns->addWidget(view, 0, Qt::AlignTop);
            view->show();
        }
    }

    /** The controllers still alive, in the order they were added. */
    QList<PageSetupViewController *> controllers() const
    {
        QList<PageSetupViewController *> alive;
        for (const auto &controller : m_controllers)
            if (controller)
                alive.append(controller);
        return alive;
    }

private:
    QList<QPointer<PageSetupViewController>> m_controllers;
};
