#pragma once
// The status bar's word on the game tables still read in the background: how
// far the read has got, and, while the table on screen is searched or
// filtered, that what it shows is only what the rows read so far hold. It
// goes once every row is in.
#include <QLabel>
#include <QList>

class QTabWidget;
class TableTab;

class LoadStatus : public QLabel {
    Q_OBJECT
public:
    LoadStatus(QTabWidget *pages, const QList<TableTab *> &tabs, QWidget *parent = nullptr);
    // Says it again (a read went on or ended, a search or the page changed).
    void refresh();

private:
    QTabWidget *m_pages;
    QList<TableTab *> m_tabs;
};
