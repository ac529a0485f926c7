/*
 * A drop-down list of skills for a grid column. A read-only, single-row-selection DataGrid shows
 * the skills dataset handed in. Each show reopens the dataset, clears the search, titles the
 * columns and hides SkillID. A double-click or Enter on a current record closes with Accepted, and
 * DropDownColumn then calls CustomDropDownFormEhReturnParams for the SkillID, which it writes to
 * the assign-back field.
 */
#include "skillpicker.h"

#include "datagrid.h"
#include "dataset.h"
#include "guard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kNameWidth = 194;
}

SkillPicker::SkillPicker(Dataset *skills, QWidget *parent)
    : TCustomDropDownFormEh(parent), m_skills(skills)
{
    setObjectName(QStringLiteral("DropDownForm200"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->searchEdit()->setObjectName(QStringLiteral("DBGridEh1_SearchEdit"));
    DBGridEh1->setEmptyText(QStringLiteral("暂无数据"));
    DBGridEh1->setReadOnly(true);
    DBGridEh1->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    // The picker shows the dataset through this pointer, and later steps reopen and retitle that
    // same dataset.
    DBGridEh1->setDataset(m_skills);
    layout->addWidget(DBGridEh1);
    // The width is the name column plus 70: 194 + 70 = 264.
    resize(kNameWidth + 70, 320);
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this,
            [this] { runGuarded([this] { DBGridEh1DblClick(); }); });
}

DropDownColumn *SkillPicker::bind(DataGrid *grid, const QString &field, Dataset *skills,
                                  const QString &assignBack)
{
    return DropDownColumn::bind(
        grid, field, QStringLiteral("TDropDownForm200"), assignBack.isEmpty() ? field : assignBack,
        [skills](QWidget *parent) { return new SkillPicker(skills, parent); });
}

void SkillPicker::CustomDropDownFormEhShow(const DropDownContext &)
{
    // The list shows the skills as they are now, not as they were last time.
    m_skills->open();
    // Clears search text left over from an earlier opening.
    DBGridEh1->setSearchText(QString());
    const int id = m_skills->columnIndex(QStringLiteral("SkillID"));
    const int name = m_skills->columnIndex(QStringLiteral("SkillName"));
    if (id >= 0) {
        m_skills->setColumnTitle(id, QStringLiteral("技能ID"));
        // SkillID is hidden but still read when the value is handed back.
        m_skills->setColumnVisible(id, false);
    }
    if (name >= 0) {
        m_skills->setColumnTitle(name, QStringLiteral("技能名称"));
        DBGridEh1->setColumnWidth(name, kNameWidth);
    }
    // Focus starts in the search box so typing goes there at once.
    DBGridEh1->searchEdit()->setFocus();
}

void SkillPicker::CustomDropDownFormEhReturnParams(QVariantList &params)
{
    // recNo() below 0 means no current record; params[0] then stays invalid and finish writes
    // nothing.
    if (m_skills->isActive() && m_skills->recNo() >= 0)
        params[0] = m_skills->value(QStringLiteral("SkillID"));
}

void SkillPicker::DBGridEh1DblClick()
{
    // A double-click with no current record leaves the list open.
    if (m_skills->recNo() >= 0)
        closeForm(QDialog::Accepted);
}

void SkillPicker::keyPressEvent(QKeyEvent *event)
{
    // Enter closes only with an active table and a current record; every other key, Escape
    // included, gets QDialog's own handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_skills->isActive() &&
        m_skills->recNo() >= 0) {
        closeForm(QDialog::Accepted);
        return;
    }
    TCustomDropDownFormEh::keyPressEvent(event);
}
