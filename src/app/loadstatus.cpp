/*
 * A status-bar label that watches each table tab's view for load progress, appended rows and row
 * resets, and the pages for a change of tab. On any of these it works out its text from scratch:
 * the read progress of one still-loading table, preferring the one on screen, or nothing, in which
 * case it hides.
 */
#include "loadstatus.h"

#include "dataset.h"
#include "gametables.h"
#include "tabletab.h"

#include <QTabWidget>

LoadStatus::LoadStatus(QTabWidget *pages, const QList<TableTab *> &tabs, QWidget *parent)
    : QLabel(parent), m_pages(pages), m_tabs(tabs)
{
    setObjectName(QStringLiteral("LoadStatus"));
    hide();
    for (TableTab *tab : tabs) {
        Dataset *view = tab->view();
        connect(view, &Dataset::loadingChanged, this, &LoadStatus::refresh);
        connect(view, &Dataset::rowsAppended, this, &LoadStatus::refresh);
        // A search or filter set or lifted shows other rows.
        connect(view, &Dataset::rowsReset, this, &LoadStatus::refresh);
    }
    connect(pages, &QTabWidget::currentChanged, this, &LoadStatus::refresh);
}

void LoadStatus::refresh()
{
    // The table on screen first, else any other still read.
    QList<TableTab *> order;
    // The current tab is moved to the front so it is tried first; the rest keep their order.
    for (TableTab *tab : std::as_const(m_tabs))
        if (m_pages->currentWidget() == tab)
            order.prepend(tab);
        else
            order.append(tab);
    for (TableTab *tab : std::as_const(order)) {
        const Dataset *view = tab->view();
        if (!view->loading())
            continue;
        // For example, 500 of 2000 rows read gives "已读 500 / 2000 行".
        const QString table = gameTable(tab->table()).exportBaseName + QStringLiteral("表");
        const QString counts = QStringLiteral("已读 %1 / %2 行")
                                   .arg(view->table().rowCount())
                                   .arg(view->rowsExpected());
        // The partial-result wording is used only for the table on screen while it is searched or
        // filtered.
        const bool narrowed = !view->searchText().isEmpty() || view->filtered();
        setText(m_pages->currentWidget() == tab && narrowed
                    ? QStringLiteral("搜索结果不完整：%1%2，读完后自动补全").arg(table, counts)
                    : QStringLiteral("正在读取%1：%2").arg(table, counts));
        show();
        // The first loading tab in that order is the only one reported.
        return;
    }
    // No view is loading any more, so the label is emptied and hidden.
    clear();
    hide();
}
