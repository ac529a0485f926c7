/*
 * Sets up the batch fill dialog and its whole-number boxes, and prepares a fill from the grid's
 * selection. PrepareBatchFill checks the selection, stores its text in Setup().SelectList and
 * passes the view, column and shown rows to setTarget. Showing the dialog splits that text into
 * m_values and sets the caption. "确定" makes one value per target row and passes them to BatchFill
 * on the view's stored rows; the finished signal empties m_values after either button.
 */
#include "batchfilldialog.h"

#include "batchfill.h"
#include "datagrid.h"
#include "dataset.h"
#include "guard.h"
#include "messages.h"
#include "setup.h"
#include "viewloan.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Bound of both boxes in each direction; it stays below 2^53, so with no decimals every value
// converts exactly to qint64 in intValue.
constexpr double kLimit = 9999999999999.0;
}

TRzSpinEdit::TRzSpinEdit(QWidget *parent) : QDoubleSpinBox(parent)
{
    setLocale(QLocale::c());
    setDecimals(0);
    setRange(-kLimit, kLimit);
    setGroupSeparatorShown(false);
    setAccelerated(true);
}

void TRzSpinEdit::keyPressEvent(QKeyEvent *ev)
{
    const QString t = ev->text();
    // Only keys that carry text and no Ctrl, Alt or Meta are filtered, so shortcuts such as Ctrl+C
    // and keys without text such as the arrows reach the spin box unchanged.
    if (!t.isEmpty() &&
        !(ev->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const QChar ch = t.at(0);
        const bool allowed = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ||
                             ch == QLatin1Char('-') || ch == QChar(0x08) ||
                             ev->key() == Qt::Key_Backspace;
        // A printable character outside the allowed set is accepted and dropped: typing "." or "a"
        // does nothing. Non-printable text such as the backspace character falls through to the
        // base class.
        if (ch.isPrint() && !allowed) {
            ev->accept();
            return;
        }
    }
    QDoubleSpinBox::keyPressEvent(ev);
}

BatchFillDialog::BatchFillDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(236, 171);

    Label1 = new QLabel(QStringLiteral("基础值："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 20, 70, 22);
    RzSpinEdit1 = new TRzSpinEdit(this);
    RzSpinEdit1->setObjectName(QStringLiteral("RzSpinEdit1"));
    RzSpinEdit1->setToolTip(QStringLiteral("基础数值，从第一个值开始"));
    RzSpinEdit1->setGeometry(86, 18, 130, 24);
    Label2 = new QLabel(QStringLiteral("递增值："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 62, 70, 22);
    RzSpinEdit2 = new TRzSpinEdit(this);
    RzSpinEdit2->setObjectName(QStringLiteral("RzSpinEdit2"));
    RzSpinEdit2->setToolTip(QStringLiteral("每次增长的数值，如不需要增长填写0即可"));
    RzSpinEdit2->setGeometry(86, 60, 130, 24);
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(30, 110, 75, 27);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(130, 110, 75, 27);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
    FormCreate();
}

void BatchFillDialog::FormCreate()
{
    m_values.clear();
}

void BatchFillDialog::setTarget(Dataset *view, int column, const QList<int> &rows)
{
    m_view = view;
    m_column = column;
    m_rows = rows;
}

void BatchFillDialog::FormShow()
{
    const QString &text = Setup().SelectList;
    m_values = text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    // The caption names the field being filled.
    QString field;
    // A column index outside the view falls back to the first line of the selection text; with
    // neither, the caption names an empty field.
    if (m_view && m_column >= 0 && m_column < m_view->columnCount())
        field = m_view->column(m_column).displayLabel();
    else if (!m_values.isEmpty())
        field = m_values.first();
    setWindowTitle(QStringLiteral("您当前正在批量修改：") + field + QStringLiteral("字段"));
}

void BatchFillDialog::FormClose()
{
    m_values.clear();
}

void BatchFillDialog::Button1Click()
{
    // One value for each target row; the selection text only shows what was there.
    m_values =
        batchFillValues(RzSpinEdit1->intValue(), RzSpinEdit2->intValue(), int(m_rows.size()));
    if (m_view) {
        // The fill starts from stored rows: a pending edit is posted, every row is in.
        ViewLoan loan(*m_view);
        // Every row is fetched before storedRows translates the shown rows. If BatchFill throws,
        // accept() is never reached and the dialog stays open.
        m_view->fetchAll();
        BatchFill(m_view->table(), m_column, m_view->storedRows(m_rows), m_values);
    }
    accept();
}

void BatchFillDialog::Button2Click()
{
    Setup().SelectList.clear();
    reject();
}

void BatchFillDialog::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    // FormShow reads SelectList, so PrepareBatchFill must have filled it before the dialog is
    // shown.
    runGuarded([this] { FormShow(); });
}

bool PrepareBatchFill(DataGrid *grid, BatchFillDialog *form)
{
    Dataset *view = grid ? grid->dataset() : nullptr;
    // A false return leaves SelectList and the dialog's target untouched; only a refusal is shown
    // to the user.
    if (!view || !view->isActive())
        return false;
    const int column = grid->currentColumn();
    const QModelIndexList cells = grid->selectedCells();
    const QString refusal = batchFillRefusal(*view, column, cells);
    if (!refusal.isEmpty()) {
        Messages::instance().information(refusal);
        return false;
    }
    const QList<int> rows = batchFillRows(*view, column, cells);
    if (rows.isEmpty())
        return false;
    Setup().SelectList = batchFillSelectionText(*view, column, rows);
    form->setTarget(view, column, rows);
    return true;
}
