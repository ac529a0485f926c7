/*
 * Shows a Dataset in two table views side by side that share one DatasetModel and one selection
 * model: a frozen left half with the first m_frozenCols visible columns and a scrolling right half
 * with the rest, plus a search box above and a record count and empty-text overlay. The vertical
 * scroll positions mirror each other, and the frozen half stands on a foot as high as the right
 * half's horizontal scroll bar, so both viewports are equally tall. The current row flows both
 * ways: the dataset's currentChanged moves the selection through syncCurrentFromDataset, and a
 * move by the user reaches onCurrentChanged, which writes a pending edit and then moves the
 * dataset. m_syncing stops each direction from setting off the other, and most operations do
 * nothing until setDataset has made a model.
 */
#include "datagrid.h"

#include "dataset.h"
#include "datasetmodel.h"
#include "editbutton.h"
#include "guard.h"
#include "saveview.h"
#include "twolevelheader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kRowHeight = 22;
constexpr int kColumnWidth = 90;

// Both halves get the same fixed row height and default column width; fixed rows matter because
// the halves must line up row for row while sharing one vertical position.
void setupView(QTableView *v, TwoLevelHeader *header)
{
    v->setHorizontalHeader(header);
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(kRowHeight);
    v->verticalHeader()->setMinimumSectionSize(kRowHeight);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultSectionSize(kColumnWidth);
    header->setResizeContentsPrecision(16);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    v->setWordWrap(false);
    v->setAlternatingRowColors(true);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}
}  // namespace

DataGrid::DataGrid(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    buildSearchPanel(outer);
    buildViews(outer);
    buildSummaryAndEmptyText(outer);
    connectViews();
    updateEmptyText();
}

void DataGrid::buildSearchPanel(QVBoxLayout *outer)
{
    m_searchPanel = new QWidget(this);
    auto *sp = new QHBoxLayout(m_searchPanel);
    sp->setContentsMargins(2, 2, 2, 0);
    auto *searchLabel = new QLabel(QStringLiteral("搜索："), m_searchPanel);
    m_search = new QLineEdit(m_searchPanel);
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(QStringLiteral("输入文字即时过滤"));
    m_search->setMaximumWidth(320);
    sp->addWidget(searchLabel);
    sp->addWidget(m_search);
    sp->addStretch(1);
    outer->addWidget(m_searchPanel);
}

void DataGrid::buildViews(QVBoxLayout *outer)
{
    auto *views = new QHBoxLayout;
    views->setContentsMargins(0, 0, 0, 0);
    views->setSpacing(0);
    m_frozen = new QTableView(this);
    m_main = new QTableView(this);
    m_frozenHeader = new TwoLevelHeader(m_frozen);
    m_mainHeader = new TwoLevelHeader(m_main);
    setupView(m_frozen, m_frozenHeader);
    setupView(m_main, m_mainHeader);
    m_frozen->setObjectName(QStringLiteral("frozenView"));
    m_main->setObjectName(QStringLiteral("mainView"));
    // The frozen half has no scroll bars of its own; its vertical position follows the right half
    // through the connections made in connectViews.
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only one row-number column shows at a time: applyFrozen shows this header again when no
    // column is frozen.
    m_main->verticalHeader()->hide();
    // The frozen half stands on a foot as high as the scrolling half's
    // horizontal scroll bar, so both halves have viewports of one height and
    // scroll over the same range of rows.
    m_frozenPane = new QWidget(this);
    auto *pane = new QVBoxLayout(m_frozenPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    m_frozen->setParent(m_frozenPane);
    m_frozenFoot = new QWidget(m_frozenPane);
    // The foot starts at zero height; alignHalves sets it to the scroll bar's height whenever that
    // bar shows, hides or resizes.
    m_frozenFoot->setFixedHeight(0);
    pane->addWidget(m_frozen, 1);
    pane->addWidget(m_frozenFoot);
    // The pane stays hidden until applyFrozen finds at least one frozen column.
    m_frozenPane->hide();
    views->addWidget(m_frozenPane);
    views->addWidget(m_main, 1);
    // The filter lets eventFilter see the scroll bar's show, hide and resize, each of which can
    // change the foot's height.
    m_main->horizontalScrollBar()->installEventFilter(this);
    outer->addLayout(views, 1);
}

void DataGrid::buildSummaryAndEmptyText(QVBoxLayout *outer)
{
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->hide();
    outer->addWidget(m_summary);

    // As a child of the right half's viewport the label lies over the cells; letting mouse events
    // through means clicks still reach the view.
    m_empty = new QLabel(m_main->viewport());
    m_empty->setAlignment(Qt::AlignCenter);
    // A longer empty text (what to do when nothing could be opened) wraps inside the grid.
    m_empty->setWordWrap(true);
    m_empty->setMargin(8);
    m_empty->setStyleSheet(QStringLiteral("color: #808080;"));
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DataGrid::connectViews()
{
    // The bars follow each other both ways; setValue emits valueChanged only when the value really
    // changes, so the pair does not loop.
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, m_main->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_main->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(),
            &QScrollBar::setValue);
    // A value set while the other bar still had the range of the rows before a
    // change was cut to that range; once the ranges are current, the scrolling
    // half's position is the one both show.
    for (QTableView *v : {m_frozen, m_main})
        connect(v->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { alignHalves(); });
    // Hiding columns one by one resizes their sections: the frozen half's width
    // is set once the columns are sorted out, never from a half-done state (a
    // fixed width of every column together would widen the whole window for good).
    connect(m_frozenHeader, &QHeaderView::sectionResized, this, [this] {
        // syncColumns raises m_syncingColumns while it hides and shows columns, so the resizes
        // this causes are ignored, and syncColumns calls applyFrozen itself once all columns are
        // settled.
        if (!m_syncingColumns)
            applyFrozen();
    });

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The summary and the signal follow whether or not the guarded step succeeded; only an
        // open dataset gets the search text.
        runGuarded([&] {
            if (m_ds && m_ds->isActive())
                m_ds->setSearchText(text);
        });
        updateSummary();
        emit searchTextChanged(text);
    });

    for (QTableView *v : {m_frozen, m_main}) {
        // One delegate per view: a delegate's commit and close signals reach every view it serves.
        auto *delegate =
            new EditButtonDelegate([this](int column) { return hasEditButton(column); }, v);
        connect(delegate, &EditButtonDelegate::dropDownKey, this, [this](int column) {
            // The row is read when the key comes, and requestDropDown runs queued, after the key
            // event has been fully handled.
            const int row = m_ds ? m_ds->recNo() : -1;
            QMetaObject::invokeMethod(
                this, [this, row, column] { requestDropDown(row, column); }, Qt::QueuedConnection);
        });
        v->setItemDelegate(delegate);
        // Mouse events arrive through the viewport and key presses through the view itself;
        // eventFilter passes each kind on to editButtonEvent from the matching object.
        v->viewport()->installEventFilter(this);
        v->installEventFilter(this);
        connect(v, &QTableView::clicked, this, &DataGrid::cellClicked);
        connect(v, &QTableView::doubleClicked, this, &DataGrid::cellDoubleClicked);
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint &p) {
            emit contextMenuRequested(v->viewport()->mapToGlobal(p));
        });
    }
}

DataGrid::~DataGrid() = default;

QItemSelectionModel *DataGrid::selectionModel() const
{
    return m_main->selectionModel();
}

void DataGrid::setDataset(Dataset *ds)
{
    // Every connection from the old dataset to the grid is dropped first, so its signals no longer
    // drive this grid.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    // The old model is deleted before the views get the new one.
    delete m_model;
    m_model = new DatasetModel(ds, this);
    m_main->setModel(m_model);
    m_frozen->setModel(m_model);
    // The frozen half takes the right half's selection model, so both show one selection and one
    // current cell; this must follow setModel, which gives a view a new selection model.
    m_frozen->setSelectionModel(m_main->selectionModel());
    // The connection is made on the main selection model only, since the halves now share it.
    connect(m_main->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DataGrid::onCurrentChanged);

    connect(ds, &Dataset::columnsChanged, this, &DataGrid::syncColumns);
    connect(ds, &Dataset::activeChanged, this, [this](bool active) {
        syncColumns();
        if (!active && !m_search->text().isEmpty()) {
            // a closed view keeps no search; the box is cleared by whoever reopens
        }
        updateEmptyText();
    });
    connect(ds, &Dataset::rowsReset, this, [this] {
        // Other rows: the current one is brought into view even when its number stays.
        syncCurrentFromDataset(true);
        updateEmptyText();
        updateSummary();
    });
    connect(ds, &Dataset::rowInserted, this, [this] {
        updateEmptyText();
        updateSummary();
    });
    connect(ds, &Dataset::rowsAppended, this, [this] {
        updateEmptyText();
        updateSummary();
    });
    connect(ds, &Dataset::currentChanged, this, [this] { syncCurrentFromDataset(); });
    // The columns and the empty text are brought up to date at once for the new dataset, not only
    // at its next signal.
    syncColumns();
    updateEmptyText();
}

void DataGrid::setFrozenCols(int n)
{
    // n is not limited here; a value above the number of visible columns freezes every visible
    // column.
    m_frozenCols = n;
    syncColumns();
}

void DataGrid::setEmptyText(const QString &text)
{
    m_empty->setText(text);
    updateEmptyText();
}

QString DataGrid::emptyText() const
{
    return m_empty->text();
}

void DataGrid::setReadOnly(bool ro)
{
    const auto triggers =
        ro ? QAbstractItemView::NoEditTriggers
           : (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
              QAbstractItemView::AnyKeyPressed);
    m_main->setEditTriggers(triggers);
    m_frozen->setEditTriggers(triggers);
    if (m_model)
        m_model->setReadOnly(ro);
}

void DataGrid::setRowCheckBoxes(bool on)
{
    if (m_model)
        m_model->setRowCheckBoxes(on);
}

void DataGrid::setColumnWidth(int column, int width)
{
    m_main->setColumnWidth(column, width);
    m_frozen->setColumnWidth(column, width);
    applyFrozen();
}

int DataGrid::columnWidth(int column) const
{
    // A view reports 0 for a column it hides: ask the one that shows it.
    return m_frozen->isColumnHidden(column) ? m_main->columnWidth(column)
                                            : m_frozen->columnWidth(column);
}

void DataGrid::syncColumns()
{
    if (!m_ds || !m_model)
        return;
    {
        // The rollback resets m_syncingColumns at the end of this block, before applyFrozen runs.
        const QScopedValueRollback<bool> syncing(m_syncingColumns, true);
        const int n = m_ds->columnCount();
        int frozenSeen = 0;
        for (int c = 0; c < n; ++c) {
            // A column shows only when the dataset marks it visible and the grid has not hidden
            // it.
            const bool visible = m_ds->column(c).visible && !m_gridHidden.contains(c);
            // Frozen columns are counted among visible ones only. Example: m_frozenCols 2, column
            // 0 hidden, columns 1 to 3 visible: columns 1 and 2 are frozen, 3 is in the right
            // half, and 0 is hidden in both.
            const bool frozen = visible && frozenSeen < m_frozenCols;
            if (frozen)
                ++frozenSeen;
            m_frozen->setColumnHidden(c, !frozen);
            m_main->setColumnHidden(c, !visible || frozen);
        }
        // Two-level titles need a taller header; the views size it from the minimum height.
        for (TwoLevelHeader *h : {m_mainHeader, m_frozenHeader}) {
            // Equal minimum and maximum fix the header at the height its content needs.
            h->setMinimumHeight(h->sizeHint().height());
            h->setMaximumHeight(h->sizeHint().height());
            h->viewport()->update();
        }
    }
    applyFrozen();
}

void DataGrid::setGridColumnHidden(int column, bool hidden)
{
    // Asking for the state a column already has does nothing, so no resync follows.
    if (hidden == m_gridHidden.contains(column))
        return;
    if (hidden)
        m_gridHidden.insert(column);
    else
        m_gridHidden.remove(column);
    syncColumns();
}

void DataGrid::applyFrozen()
{
    if (!m_model)
        return;
    int width = 0;
    bool any = false;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (!m_frozen->isColumnHidden(c)) {
            width += m_frozen->columnWidth(c);
            any = true;
        }
    }
    // With nothing frozen the right half shows the row numbers in place of the frozen half.
    if (!any) {
        m_frozen->hide();
        m_frozenPane->hide();
        m_main->verticalHeader()->show();
        return;
    }
    m_main->verticalHeader()->hide();
    m_frozen->verticalHeader()->show();
    // The fixed width also counts the row-number header and the frame on both sides, so the frozen
    // half shows all its columns without scrolling.
    width += m_frozen->verticalHeader()->sizeHint().width() + 2 * m_frozen->frameWidth();
    m_frozen->setFixedWidth(width);
    m_frozen->show();
    m_frozenPane->show();
    alignHalves();
}

void DataGrid::alignHalves()
{
    QScrollBar *bar = m_main->horizontalScrollBar();
    // isVisibleTo asks about the bar relative to the view, so the answer holds even before the
    // grid itself is on screen.
    const int foot = bar->isVisibleTo(m_main) ? bar->height() : 0;
    // The height is set only when it differs, so calls that change nothing ask for no new layout.
    if (m_frozenFoot->height() != foot || m_frozenFoot->minimumHeight() != foot)
        m_frozenFoot->setFixedHeight(foot);
    QScrollBar *main = m_main->verticalScrollBar();
    QScrollBar *frozen = m_frozen->verticalScrollBar();
    // The frozen position is copied only while the pane shows; the right half's position is the
    // one both keep.
    if (!m_frozenPane->isHidden() && frozen->value() != main->value())
        frozen->setValue(main->value());
}

QString DataGrid::searchText() const
{
    return m_search->text();
}

void DataGrid::setSearchText(const QString &text)
{
    if (m_search->text() == text) {
        // keep the dataset in step even when the box already shows the text
        if (m_ds && m_ds->isActive() && m_ds->searchText() != text)
            m_ds->setSearchText(text);
        return;
    }
    m_search->setText(text);  // textChanged applies it to the dataset
}

void DataGrid::setSearchPanelVisible(bool on)
{
    m_searchPanel->setVisible(on);
}

void DataGrid::setSummaryVisible(bool on)
{
    m_summary->setVisible(on);
    updateSummary();
}

bool DataGrid::summaryVisible() const
{
    // isHidden reflects the label's own flag, so this answers the same before the grid is shown.
    return !m_summary->isHidden();
}

QList<int> DataGrid::selectedRows() const
{
    QList<int> rows;
    if (!m_model)
        return rows;
    // Ranges can cover one row in several columns; sorting and removing repeats gives each row
    // once. Example: cells (3,1), (3,4), (1,2) give [1, 3].
    const auto sel = m_main->selectionModel()->selection();
    for (const QItemSelectionRange &r : sel)
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QModelIndexList DataGrid::selectedCells() const
{
    if (!m_model)
        return {};
    QModelIndexList cells = m_main->selectionModel()->selectedIndexes();
    // Model indexes compare by row first, then column, so the cells come out in reading order.
    std::sort(cells.begin(), cells.end());
    return cells;
}

int DataGrid::currentColumn() const
{
    if (!m_model)
        return -1;
    const QModelIndex i = m_main->selectionModel()->currentIndex();
    return i.isValid() ? i.column() : -1;
}

void DataGrid::setCurrentCell(int row, int column)
{
    if (!m_model)
        return;
    if (m_ds)
        m_ds->openIfPending();  // a row asked for by number: the view is read first
    const QModelIndex i = m_model->index(row, column);
    // A row or column beyond the model's size gives an invalid index, and the call does nothing.
    if (!i.isValid())
        return;
    m_main->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    // The half that shows the column is the one that scrolls to it.
    QTableView *v = m_frozen->isColumnHidden(column) ? m_main : m_frozen;
    v->scrollTo(i);
}

void DataGrid::beginUpdate()
{
    // Calls nest: only the outermost pair switches painting. Example: begin, begin, end leaves
    // painting off; the second end turns it on and refreshes the empty text and count.
    if (m_updateDepth++ == 0) {
        m_main->setUpdatesEnabled(false);
        m_frozen->setUpdatesEnabled(false);
    }
}

void DataGrid::endUpdate()
{
    // An end with no begin before it finds the depth at zero and is ignored.
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        m_main->setUpdatesEnabled(true);
        m_frozen->setUpdatesEnabled(true);
        updateEmptyText();
        updateSummary();
    }
}

void DataGrid::updateEmptyText()
{
    const bool empty = !m_model || m_model->rowCount() == 0;
    // The overlay shows only when there are no rows and there is a text to show, and it always
    // covers the whole viewport.
    m_empty->setVisible(empty && !m_empty->text().isEmpty());
    m_empty->setGeometry(m_main->viewport()->rect());
}

void DataGrid::updateSummary()
{
    // A hidden summary is not kept current; setSummaryVisible updates it when it is shown.
    if (m_summary->isHidden())
        return;
    const int n = (m_ds && m_ds->isActive()) ? m_ds->recordCount() : 0;
    m_summary->setText(QStringLiteral("记录数：%1").arg(n));
}

void DataGrid::resizeEvent(QResizeEvent *ev)
{
    QWidget::resizeEvent(ev);
    updateEmptyText();
}

void DataGrid::showEvent(QShowEvent *ev)
{
    QWidget::showEvent(ev);
    if (m_ds)
        m_ds->openIfPendingOnScreen();
}

void DataGrid::syncCurrentFromDataset(bool rowsChanged)
{
    // m_syncing is up while the grid itself sets the current index; a call during that time
    // returns at once.
    if (!m_ds || !m_model || m_syncing)
        return;
    if (rowsChanged) {
        // Both halves take the new rows now, not at their next delayed layout: a
        // scroll bar that still has the old range would cut the position the
        // other half hands it, and the halves would show different rows.
        m_frozen->doItemsLayout();
        m_main->doItemsLayout();
    }
    const int row = m_ds->recNo();
    QItemSelectionModel *sm = m_main->selectionModel();
    const QModelIndex cur = sm->currentIndex();
    // With no current record the selection is left as it is.
    if (row < 0) {
        return;
    }
    // Without new rows, a current cell already on the row needs nothing.
    if (!rowsChanged && cur.isValid() && cur.row() == row)
        return;
    int col = cur.isValid() ? cur.column() : -1;
    // With no current cell, the first column that either half shows is used.
    if (col < 0) {
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (!m_main->isColumnHidden(c) || !m_frozen->isColumnHidden(c)) {
                col = c;
                break;
            }
    }
    if (col < 0)
        return;
    // m_syncing is raised so onCurrentChanged ignores this change and does not move the dataset in
    // turn.
    m_syncing = true;
    if (!cur.isValid() || cur.row() != row || cur.column() != col)
        sm->setCurrentIndex(m_model->index(row, col), QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    QTableView *v = m_frozen->isColumnHidden(col) ? m_main : m_frozen;
    v->scrollTo(m_model->index(row, col));
    // Scrolling may have moved the right half, so the frozen half is brought to the same position.
    alignHalves();
}

void DataGrid::onCurrentChanged(const QModelIndex &current, const QModelIndex &)
{
    // Changes the grid makes itself, invalid indexes and a closed dataset do not move the dataset.
    if (m_syncing || !m_ds || !current.isValid() || !m_ds->isActive())
        return;
    if (current.row() == m_ds->recNo())
        return;
    // Leaving the row writes its pending edit first (SaveView reports a refusal).
    const bool ok = (!hasPendingEdit(*m_ds) || SaveView(*m_ds)) &&
                    runGuarded([&] { m_ds->moveTo(current.row()); });
    if (!ok) {
        // The pending row could not be written: stay on it so nothing typed is lost.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Queued, the correction runs after the selection model has finished the change it
                // refused; m_syncing is raised around it so onCurrentChanged does not try to move
                // the dataset again.
                m_syncing = false;
                const int row = m_ds ? m_ds->recNo() : -1;
                if (row >= 0) {
                    m_syncing = true;
                    // currentColumn gives -1 when there is no current cell; qMax turns that into
                    // column 0.
                    const int col = qMax(0, currentColumn());
                    m_main->selectionModel()->setCurrentIndex(m_model->index(row, col),
                                                              QItemSelectionModel::ClearAndSelect);
                    m_syncing = false;
                }
            },
            Qt::QueuedConnection);
    }
}

bool DataGrid::eventFilter(QObject *obj, QEvent *ev)
{
    // An event editButtonEvent handles is consumed here and reaches neither the view nor the other
    // checks below.
    for (QTableView *v : {m_main, m_frozen}) {
        if ((obj == v->viewport() && ev->type() != QEvent::KeyPress) ||
            (obj == v && ev->type() == QEvent::KeyPress))
            if (editButtonEvent(v, ev))
                return true;
    }
    if (ev->type() == QEvent::Wheel && (obj == m_main->viewport() || obj == m_frozen->viewport())) {
        // Queued, wheelScrolled runs after the view has scrolled by the wheel.
        QMetaObject::invokeMethod(this, &DataGrid::wheelScrolled, Qt::QueuedConnection);
    } else if (ev->type() == QEvent::KeyRelease && (obj == m_main || obj == m_frozen)) {
        // The key is copied out, because the event no longer exists when the queued call runs.
        const int key = static_cast<QKeyEvent *>(ev)->key();
        QMetaObject::invokeMethod(
            this, [this, key] { emit keyReleased(key); }, Qt::QueuedConnection);
    } else if (ev->type() == QEvent::Resize && obj == m_main->viewport()) {
        updateEmptyText();
    } else if (obj == m_main->horizontalScrollBar() &&
               (ev->type() == QEvent::Show || ev->type() == QEvent::Hide ||
                ev->type() == QEvent::Resize)) {
        alignHalves();
    }
    // Events other than those the edit buttons consume go on to the normal handling.
    return QWidget::eventFilter(obj, ev);
}
