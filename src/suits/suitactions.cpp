// The handlers of the suit tab.
#include "suittab.h"

#include "RzDBNavEx.h"
#include "datagrid.h"
#include "dataset.h"
#include "datasetmodel.h"
#include "dialogs.h"
#include "documentundo.h"
#include "errors.h"
#include "guard.h"
#include "messages.h"
#include "recordview.h"
#include "setup.h"
#include "shell.h"
#include "suitfile.h"
#include "suitkeywordreplacedialog.h"
#include "suitsidepanel.h"
#include "suitskilladddialog.h"
#include "suittable.h"
#include "viewloan.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace {
QString slotList(const Dataset &suits)
{
    QString s;
    if (suits.recNo() < 0)
        return s;
    for (int k = 0; k < SuitCol::SlotCount; ++k)
        s += suits.text(SuitCol::FirstSlot + k) + u',';
    return s;
}
}  // namespace

// ---- loading ---------------------------------------------------------------------

void SuitTab::uncheckCategories()
{
    m_categories.reset();
    for (QAction *a : ActionList2)
        a->setChecked(false);
    for (QCheckBox *b : SZFL)
        b->setChecked(false);
    Setup().SuitCategoryExpression.clear();
}

void SuitTab::reload(bool keepSearch)
{
    const QString search = keepSearch ? DBGridEh5->searchText() : QString();
    if (keepSearch)
        DBGridEh5->setSearchText(QString());
    RzSizePanel2->setFlag(false);
    m_skillPopupAttached = nullptr;
    RzSizePanel2->Button16->setEnabled(false);
    m_suits->close();
    loadAndFill(false);
    if (keepSearch)
        DBGridEh5->setSearchText(search);
}

void SuitTab::Button12Click()
{
    if (mayDiscardSuits())
        reload(true);
}

void SuitTab::Button15Click()
{
    if (!mayDiscardSuits())
        return;
    JvFilenameEdit1->clear();  // an empty entry loads nothing by itself
    reload(false);
}

// A path typed by hand passes through names of nothing on its way: only a
// text that names a file or a server root loads at once; until then the
// status bar says what is missing, and the box waits for Enter or leaving.
void SuitTab::JvFilenameEdit1Change()
{
    const QString text = JvFilenameEdit1->text();
    if (text.isEmpty() || text == m_loadedEntry)
        return;
    bool found = false;
    ChooseSuitFile(text, serverRoot(), found);
    if (!found) {
        ErrorHook::report(text + QStringLiteral("  套装文件不存在！加载失败！"));
        return;
    }
    loadEntry();
}

void SuitTab::JvFilenameEdit1Exit()
{
    const QString text = JvFilenameEdit1->text();
    if (text.isEmpty() || text == m_loadedEntry)
        return;
    loadEntry();
}

void SuitTab::loadEntry()
{
    // A question box takes the focus from the entry, which would finish it again.
    if (m_loadingEntry)
        return;
    const QScopedValueRollback busy(m_loadingEntry, true);
    if (!mayDiscardSuits()) {
        const QSignalBlocker quiet(JvFilenameEdit1);
        JvFilenameEdit1->setText(m_loadedEntry);
        return;
    }
    reload(false);
}

// ---- showing the current suit ------------------------------------------------------

void SuitTab::ShowSuit()
{
    RzSizePanel2->setFlag(false);
    Label50->setText(slotList(*m_suits));
    if (!m_suits->isActive() || m_suits->recNo() < 0)
        return;
    RzSizePanel2->fillFrom(*m_suits);
    m_splitting = true;
    bool ok = false;
    try {
        // The skills of another suit take the place of these: an edit of
        // them not posted goes with them.
        m_skills->cancel();
        if (!m_skills->isActive())
            m_skills->open();
        ViewLoan loan(*m_skills);
        loan.returnToFirst();
        ok = SplitSkillPlus(m_suits->text(SuitCol::Skills), m_dict, m_skills->table());
    } catch (...) {
        m_splitting = false;
        throw;
    }
    m_splitting = false;
    m_skillsDirty = false;
    m_shownBookmark = m_suits->bookmark();
    if (!ok)
        Messages::instance().information(QStringLiteral("ERRR"));
    updateSkillButton();
    RzSizePanel2->setFlag(true);
}

void SuitTab::setSkillPickerBound(bool bound)
{
    m_skillPicker = bound;
    updateSkillButton();
}

void SuitTab::updateSkillButton()
{
    if (m_skillPicker)
        RzSizePanel2->DBGridEh6->setEditButton(QStringLiteral("技能名称"),
                                               m_skills->recordCount() > 0);
}

void SuitTab::followCurrent()
{
    if (m_following || !RzSizePanel2->flag() || !m_suits->isActive())
        return;
    const qint64 now = m_suits->bookmark();
    if (now == m_shownBookmark)
        return;
    // Skills edited in the grid but not yet joined belong to the suit shown so far.
    if ((m_skillsDirty || m_skills->state() != Dataset::State::Browse) && m_shownBookmark > 0) {
        m_following = true;
        runGuarded([&] {
            m_skills->checkBrowseMode();
            const QString joined = JoinSkills(m_skills->table());
            if (m_suits->gotoBookmark(m_shownBookmark)) {
                m_suits->setValue(SuitCol::Skills, joined);
                m_suits->post();
            }
        });
        m_suits->gotoBookmark(now);
        m_following = false;
    }
    ShowSuit();
}

void SuitTab::attachSkillPopup()
{
    if (!m_skillPopupAttached)
        m_skillPopupAttached = PopupMenu4;
}

void SuitTab::postSuit()
{
    runGuarded([this] { m_suits->checkBrowseMode(); });
}

void SuitTab::DBGridEh5CellClick()
{
    ShowSuit();
    RzSizePanel2->Button16->setEnabled(true);
    attachSkillPopup();
}

void SuitTab::DBGridEh5KeyUp(int key)
{
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    ShowSuit();
    // Key moves enable "新增技能" just as a click does.
    RzSizePanel2->Button16->setEnabled(true);
    attachSkillPopup();
}

void SuitTab::DBGridEh5KeyDown(int key)
{
    if (key == Qt::Key_F1)
        MenuItem1Click();
}

void SuitTab::MenuItem1Click()
{
    withoutFollowing([this] {
        // The source stays current, as the loan leaves it.
        ViewLoan loan(*m_suits);
        const int row = m_suits->recNo() >= 0 ? m_suits->physicalRow(m_suits->recNo()) : -1;
        CopySuit(m_suits->table(), Suite(), row);
    });
}

// The rows an operation passes on its way are not shown one by one; the panel
// shows where it ends.
void SuitTab::withoutFollowing(const std::function<void()> &op)
{
    const bool was = m_following;
    m_following = true;
    try {
        op();
    } catch (...) {
        m_following = was;
        throw;
    }
    m_following = was;
    followCurrent();
}

void SuitTab::DBGridEh5MouseWheel()
{
    Label50->setText(slotList(*m_suits));
}

void SuitTab::DBGridEhExit()
{
    postSuit();
    ShowSuit();
}

void SuitTab::DBVertGridEh2RowExit()
{
    postSuit();
    ShowSuit();
}

// ---- navigator, adding and saving --------------------------------------------------

QList<int> SuitTab::wholeRowsSelected() const
{
    QList<int> rows;
    QItemSelectionModel *sm = DBGridEh5->selectionModel();
    if (!sm)
        return rows;
    for (int row : DBGridEh5->selectedRows()) {
        bool whole = sm->isRowSelected(row);
        for (int c = 0; c < m_suits->columnCount() && !whole; ++c) {
            if (!m_suits->column(c).visible || DBGridEh5->gridColumnHidden(c))
                continue;
            whole = sm->isSelected(DBGridEh5->model()->index(row, c));
            if (!whole)
                break;
        }
        if (whole)
            rows << row;
    }
    return rows;
}

// The selected suits when batch delete is on (none when it is off), or the
// current suit when none is selected.
void SuitTab::deleteSuits()
{
    if (!m_suits->isActive())
        return;
    const QList<int> selected = wholeRowsSelected();
    QList<int> shown;
    if (selected.isEmpty()) {
        if (m_suits->recNo() >= 0)
            shown << m_suits->recNo();
    } else if (RzDBNavigatorEx4->BatchDel()) {
        shown = selected;
    }
    ViewLoan loan(*m_suits);
    loan.stayWhereLeft();
    DeleteSuits(m_suits->table(), Suite(), m_suits->storedRows(shown));
}

void SuitTab::RzDBNavigatorEx4AfterSaveDBDate(TRzNavigatorButton button)
{
    switch (button) {
    case nbFirst:
    case nbPrior:
    case nbNext:
    case nbLast: postSuit(); break;
    case nbInsert:
        withoutFollowing([this] {
            ViewLoan loan(*m_suits);
            const int row = InsertSuit(m_suits->table(), Suite());
            loan.returnTo(m_suits->table().bookmark(row));
        });
        break;
    case nbDelete:
        deleteSuits();
        DBGridEh5->selectionModel()->clearSelection();
        ShowSuit();
        break;
    case nbEdit:
    case nbPost: postSuit(); break;
    case nbCancel:
    case nbRefresh: break;
    }
}

void SuitTab::Button14Click()
{
    RzDBNavigatorEx4->BtnClick(nbInsert);
}

void SuitTab::SuitesSaveClick()
{
    if (!m_incomplete.isEmpty()) {
        const auto answer = Messages::instance().question(
            QStringLiteral("提示"),
            QStringLiteral("套装文件没有完整读取（%1），保存会丢掉没有读入的套装。是否仍然保存？")
                .arg(m_incomplete),
            Messages::Yes | Messages::No);
        if (answer != Messages::Yes)
            return;
    }
    if (!m_risk.isEmpty() &&
        Messages::instance().question(QStringLiteral("提示"),
                                      m_risk + QStringLiteral("\n是否仍然保存？"),
                                      Messages::Yes | Messages::No) != Messages::Yes)
        return;
    uncheckCategories();
    // What the grids show is what is saved, also a cell or skill still being edited.
    commitPending();
    DBGridEh5->beginUpdate();
    SuitSaveResult r;
    try {
        // Every suit is saved whatever the grid shows; the search and the
        // current row come back however the save ends, the categories stay off.
        ViewLoan loan(*m_suits, {.search = true});
        m_suits->clearFilter();
        // The renumbering of the written suits is the save's own, no edit.
        const DocumentUndo::Paused quiet(m_undo);
        r = SaveSuits(m_suits->table(), m_store, Suite(), serverRoot(), Setup().SuitePath);
        // As a walk over the suits it wrote would leave it.
        if (r.lastWritten >= 0)
            loan.returnTo(m_suits->table().bookmark(r.lastWritten));
    } catch (const AppError &e) {
        DBGridEh5->endUpdate();
        m_categories.apply(*m_suits);
        // A refused save is news the operator must not miss: it names the suit
        // and the column to mend.
        Messages::instance().information(e.text());
        throw;
    } catch (...) {
        DBGridEh5->endUpdate();
        m_categories.apply(*m_suits);
        throw;
    }
    m_undo->setClean();
    DBGridEh5->endUpdate();
    m_categories.apply(*m_suits);
    m_incomplete.clear();
    m_risk.clear();
    if (!r.reportFile.isEmpty())
        Shell::instance().openInEditor(r.reportFile);
    if (!r.reportError.isEmpty())
        ErrorHook::report(r.reportError);
    Messages::instance().information(QStringLiteral("保存完成！"));
}

// ---- categories and layout ----------------------------------------------------------

void SuitTab::TZExecute(QAction *action)
{
    const bool checked = !m_categories.isChecked(action->text());
    // The state goes first so the box and the action agree even if the filter fails.
    action->setChecked(checked);
    m_categories.toggle(action->text(), *m_suits);
    Setup().SuitCategoryExpression = m_categories.filterText();
}

void SuitTab::Button19Click()
{
    uncheckCategories();
    m_categories.clearAll(*m_suits);
}

void SuitTab::CheckBox34Click()
{
    for (int k = 0; k < SuitCol::SlotCount; ++k)
        DBGridEh5->setGridColumnHidden(SuitCol::FirstSlot + k, CheckBox34->isChecked());
}

void SuitTab::CheckBox36Click()
{
    RzSizePanel2->setVisible(!CheckBox36->isChecked());
}

void SuitTab::RzSizePanel2HotSpotClick()
{
    RzSizePanel2->setCollapsed(!RzSizePanel2->collapsed());
    RzSizePanel2->setFixedWidth(RzSizePanel2->collapsed() ? RzSizePanel2->HotSpot->width() + 2
                                                          : SuitSidePanel::OpenWidth);
    DBVertGridEh2->setVisible(!RzSizePanel2->collapsed());
}

// ---- files ------------------------------------------------------------------------

void SuitTab::Button17Click()
{
    const QString path = Setup().SuitePath;
    if (!path.isEmpty() && QFileInfo(path).isFile())
        Shell::instance().openInEditor(path);
}

void SuitTab::Button13Click()
{
    const QString file =
        FileDialogs::getOpenFileName(this, QStringLiteral("导入"), serverRoot(),
                                     QStringLiteral("套装配置文件(*.txt *.ini *.TXT *.INI)"));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    uncheckCategories();
    DBGridEh5->beginUpdate();
    SuitImportResult r;
    try {
        if (!m_suits->isActive()) {
            // Nothing loaded yet: the imported suits start an empty table.
            m_suits->open();
            startEmptySuitTable(m_suits->table(), m_store, Suite());
        }
        // The new suits go after every row, filtered or not, and the grid
        // comes back to its filter on its first row.
        ViewLoan loan(*m_suits, {.filter = true});
        loan.returnToFirst();
        r = ImportSuits(file, m_suits->table(), Suite());
    } catch (...) {
        DBGridEh5->endUpdate();
        throw;
    }
    DBGridEh5->endUpdate();
    m_categories.apply(*m_suits);
    if (!r.error.isEmpty())
        throw AppError(QStringLiteral("导入在%1个套装后停止：%2").arg(r.rows).arg(r.error));
    Messages::instance().information(QStringLiteral("导入完成！"));
}

void SuitTab::Button27Click()
{
    QString file = FileDialogs::getSaveFileName(this, QStringLiteral("导出"), serverRoot(),
                                                QStringLiteral("套装文本(*.txt)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".txt");
    m_store.writeFile(file);
}

// ---- skills -------------------------------------------------------------------------

void SuitTab::Button16Click()
{
    if (!m_suits->isActive() || m_suits->recNo() < 0)
        return;
    Form8->open();
}

void SuitTab::JoinSuitSkills()
{
    if (!m_suits->isActive() || m_suits->recNo() < 0)
        return;
    {
        const QScopedValueRollback joining(m_joining, true);
        m_skills->checkBrowseMode();
    }
    m_suits->setValue(SuitCol::Skills, JoinSkills(m_skills->table()));
    m_suits->post();
    m_skillsDirty = false;
    updateSkillButton();
}

void SuitTab::MenuItem8Click()
{
    DataGrid *grid = RzSizePanel2->DBGridEh6;
    QList<int> rows = grid->selectedRows();
    if (rows.isEmpty() && m_skills->recNo() >= 0)
        rows << m_skills->recNo();
    QList<Dataset::Bookmark> marks;
    for (int r : rows)
        marks << m_skills->bookmarkAt(r);
    {
        // One join for all of them, at the end.
        const QScopedValueRollback joining(m_joining, true);
        m_skills->checkBrowseMode();
        for (Dataset::Bookmark b : marks)
            if (b > 0 && m_skills->gotoBookmark(b))
                m_skills->deleteRow();
    }
    JoinSuitSkills();
}

void SuitTab::q2Click()
{
    m_splitting = true;
    m_skills->open();
    m_splitting = false;
    if (m_suits->isActive() && m_suits->recNo() >= 0) {
        m_suits->setValue(SuitCol::Skills, QString());
        m_suits->post();
    }
    m_skillsDirty = false;
    updateSkillButton();
}

void SuitTab::PopupMenu4Popup()
{
    MenuItem8->setEnabled(m_skills->recordCount() > 0);
}

void SuitTab::skillsStored()
{
    if (m_splitting || m_joining)
        return;
    m_skillsDirty = true;
    // What the skill grid shows is what the suit holds, however the row
    // changed (a cell, the picker, the add dialog). Skills of a suit no longer
    // current go back to it when the panel follows the new one.
    if (m_shownBookmark > 0 && m_suits->isActive() && m_suits->bookmark() == m_shownBookmark)
        runGuarded([this] { JoinSuitSkills(); });
}

void SuitTab::DBGridEh6Exit()
{
    // Joining unchanged skills would drop entries whose skill the dictionary
    // lacks; only an edit of the skills writes them back.
    if (!m_skillsDirty && m_skills->state() == Dataset::State::Browse)
        return;
    if (m_shownBookmark <= 0 || m_suits->bookmark() != m_shownBookmark)
        return;
    JoinSuitSkills();
}

void SuitTab::MenuItem5Click()
{
    Form9->open();
}
