/*
 * Lists the built-in SQL presets and runs the text typed into the editor against the game
 * database. The constructor builds the grid, then two hidden memos filled from SqlPresets() with
 * captions and statements one per line, then the layout. FormCreate then reads those memos back
 * into grid rows, so it must run after buildMemos. Double-clicking a row copies its statement into
 * the editor. 执行 hands the editor text, the server path from Setup and three of the game data's
 * views to RunSqlText, then shows each message it returns. 清空 empties the editor.
 */
#include "sqlconsoledialog.h"

#include "gamedata.h"
#include "guard.h"
#include "memotext.h"
#include "messages.h"
#include "setup.h"
#include "sqlconsole.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

SqlConsoleDialog::SqlConsoleDialog(GameData *dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("执行SQL查询语句（增删改）"));
    buildPresetGrid();
    buildMemos();
    buildLayout();
    setFixedSize(900, 560);

    // The signal's column is ignored: the statement is always taken from the row's hidden third
    // column, whichever cell was double-clicked.
    connect(NextGrid1, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { runGuarded([&] { NextGrid1CellDblClick(row); }); });
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    runGuarded([this] { FormCreate(); });
}

void SqlConsoleDialog::buildPresetGrid()
{
    NextGrid1 = new QTableWidget(0, 3, this);
    NextGrid1->setObjectName(QStringLiteral("NextGrid1"));
    NextGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("编号"), QStringLiteral("内置快捷设置项"), QStringLiteral("SQL")});
    NextGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NextGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    NextGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    NextGrid1->setShowGrid(true);
    // The row indicator: a narrow column without numbers (编号 carries them).
    NextGrid1->verticalHeader()->setVisible(true);
    NextGrid1->verticalHeader()->setDefaultSectionSize(20);
    NextGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    NextGrid1->verticalHeader()->setFixedWidth(14);
    NextGrid1->horizontalHeader()->setFixedHeight(20);
    NextGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    NextGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    NextGrid1->setColumnWidth(0, 40);
    // The third column keeps each preset's statement out of sight; NextGrid1CellDblClick still
    // reads it from there.
    NextGrid1->setColumnHidden(2, true);
    NextGrid1->setMinimumWidth(330);
}

// The statement memo, and the two hidden memos the presets are read from.
void SqlConsoleDialog::buildMemos()
{
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setVisible(false);
    Memo3 = new QPlainTextEdit(this);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    Memo3->setVisible(false);
    QStringList captions, statements;
    for (const SqlPreset &p : SqlPresets()) {
        captions << p.caption;
        statements << p.sql;
    }
    Memo2->setPlainText(captions.join(u'\n'));
    Memo3->setPlainText(statements.join(u'\n'));
}

void SqlConsoleDialog::buildLayout()
{
    Label1 = new QLabel(QStringLiteral("执行SQL查询语句前会自动备份DB"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    Button1 = new QPushButton(QStringLiteral("执行"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Without auto-default neither button becomes the dialog's default, so pressing Enter does not
    // run or clear the text.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("清空"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Label1);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *right = new QVBoxLayout;
    right->addWidget(Memo1, 1);
    right->addLayout(buttons);
    auto *main = new QHBoxLayout(this);
    main->addWidget(NextGrid1);
    main->addLayout(right, 1);
}

void SqlConsoleDialog::FormCreate()
{
    // Rows pair captions and statements by index, so both memos must keep exactly one preset per
    // line; a line break inside a caption or statement would shift every later row.
    const QStringList captions = Memo2->toPlainText().split(u'\n');
    const QStringList statements = Memo3->toPlainText().split(u'\n');
    const QBrush blue(QColor(0, 0, 255));
    NextGrid1->setRowCount(0);
    for (int i = 0; i < captions.size(); ++i) {
        const int row = NextGrid1->rowCount();
        NextGrid1->insertRow(row);
        // An empty header item replaces the row number the vertical header would otherwise show.
        NextGrid1->setVerticalHeaderItem(row, new QTableWidgetItem(QString()));
        // value(i) yields an empty statement instead of reading past the end when Memo3 holds
        // fewer lines than Memo2.
        const QString cells[3] = {QString::number(i + 1), captions[i], statements.value(i)};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Rows 1 to 12 are the presets that set a bit, so those rows are drawn in blue and
            // rows 13 to 24 keep the default colour.
            if (i < 12)
                item->setForeground(blue);
            NextGrid1->setItem(row, c, item);
        }
    }
}

void SqlConsoleDialog::NextGrid1CellDblClick(int row)
{
    // A row without a third-column item leaves the editor unchanged.
    if (QTableWidgetItem *sql = NextGrid1->item(row, 2))
        Memo1->setPlainText(sql->text());
}

void SqlConsoleDialog::Button1Click()
{
    // The views are passed in this order, and RunSqlText re-reads them in that order after the
    // run, even when a statement failed.
    const SqlRunResult r = RunSqlText(m_dm->UniConnection1, Setup().Path, MemoText(Memo1),
                                      {&m_dm->UniStdItems, &m_dm->UniMonster, &m_dm->UniMagic});
    // Each message becomes its own box, in the order sqlRunMessages gives.
    for (const QString &text : sqlRunMessages(r))
        Messages::instance().information(text);
}

void SqlConsoleDialog::Button2Click()
{
    Memo1->clear();
}
