/*
 * Lets the user pick skills from a query of the game's skills and append them to the current
 * suit's skill table. Showing the dialog reopens the query, clears the fields and records which
 * skill ids the suit already has. A click on the grid takes that skill's name and id; "添加" checks
 * the limit, the name and duplicates, appends one row with the three spin values and calls the
 * join callback. Every handler runs under a guard, so a thrown error is reported rather than left
 * to escape the signal.
 */
#include "suitskilladddialog.h"

#include "datagrid.h"
#include "dataset.h"
#include "guard.h"
#include "messages.h"
#include "suitskills.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

SuitSkillAddDialog::SuitSkillAddDialog(Dataset *skillQuery, Dataset *suitSkills,
                                       std::function<void()> join, QWidget *parent)
    : QDialog(parent), m_query(skillQuery), m_skills(suitSkills), m_join(std::move(join))
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("技能添加"));
    setModal(true);
    resize(420, 420);
    auto *layout = new QHBoxLayout(this);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("SuitesSkillGrid"));
    DBGridEh1->setDataset(skillQuery);
    DBGridEh1->setReadOnly(true);
    DBGridEh1->setEmptyText(QStringLiteral("暂无数据"));
    layout->addWidget(DBGridEh1, 1);

    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The name always belongs to the skill last clicked: typing could pair a
    // name with another skill's number.
    Edit1->setReadOnly(true);
    form->addRow(QStringLiteral("技能名称："), Edit1);
    // Pointers to the member pointers, so the loop below creates the three spins and stores each
    // in its own member.
    QSpinBox **spins[3] = {&SpinEdit1, &SpinEdit2, &SpinEdit3};
    const char *captions[3] = {"等级：", "威力：", "抗伤："};
    for (int i = 0; i < 3; ++i) {
        *spins[i] = new QSpinBox(this);
        (*spins[i])->setObjectName(QStringLiteral("SpinEdit%1").arg(i + 1));
        (*spins[i])->setRange(0, 65535);
        form->addRow(QString::fromUtf8(captions[i]), *spins[i]);
    }
    right->addLayout(form);
    Button1 = new QPushButton(QStringLiteral("添加"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    right->addWidget(Button1);
    right->addWidget(Button2);
    right->addStretch(1);
    layout->addLayout(right);

    connect(DBGridEh1, &DataGrid::cellClicked, this, guarded([this] { DBGridEh1CellClick(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
}

void SuitSkillAddDialog::showEvent(QShowEvent *ev)
{
    // The base class runs first; FormShow then resets the dialog on every showing, not only the
    // first.
    QDialog::showEvent(ev);
    runGuarded([this] { FormShow(); });
}

void SuitSkillAddDialog::FormShow()
{
    // Closing and reopening re-reads the skill list, so skills added elsewhere appear.
    m_query->close();
    m_query->open();
    const int name = m_query->columnIndex(QStringLiteral("SkillName"));
    const int id = m_query->columnIndex(QStringLiteral("SkillID"));
    if (id >= 0) {
        m_query->setColumnTitle(id, QStringLiteral("技能ID"));
        // The id column is hidden but stays in the query; DBGridEh1CellClick still reads it.
        m_query->setColumnVisible(id, false);
    }
    if (name >= 0) {
        m_query->setColumnTitle(name, QStringLiteral("技能名称"));
        DBGridEh1->view()->setColumnWidth(name, 194);
    }
    Edit1->clear();
    // Reset together with the cleared name: Button1Click refuses an empty name, so -1 is never
    // appended.
    m_id = -1;
    for (QSpinBox *s : {SpinEdit1, SpinEdit2, SpinEdit3})
        s->setValue(0);
    // Rebuilt from the suit's current skills, so duplicates are judged against what the suit holds
    // now.
    m_present.clear();
    if (m_skills->isActive())
        for (int r = 0; r < m_skills->recordCount(); ++r)
            m_present.insert(m_skills->valueAt(r, SkillCol::Skill).toInt());
}

void SuitSkillAddDialog::DBGridEh1CellClick()
{
    // A click with no current query row leaves the previous choice in place.
    if (!m_query->isActive() || m_query->recNo() < 0)
        return;
    Edit1->setText(m_query->value(QStringLiteral("SkillName")).toString());
    m_id = m_query->value(QStringLiteral("SkillID")).toInt();
}

void SuitSkillAddDialog::Button1Click()
{
    // Checked first, so a full suit (SkillCol::MaxSkills rows) refuses even a valid choice.
    if (m_skills->isActive() && m_skills->recordCount() >= SkillCol::MaxSkills) {
        Messages::instance().information(QStringLiteral("一个套装最多可添加30个技能！"));
        return;
    }
    if (Edit1->text().trimmed().isEmpty()) {
        Messages::instance().information(QStringLiteral("技能名称不能为空！"));
        return;
    }
    if (m_present.contains(m_id)) {
        Messages::instance().information(QStringLiteral("该技能已添加，请不要重复添加！"));
        return;
    }
    if (!m_skills->isActive())
        m_skills->open();
    m_skills->checkBrowseMode();
    m_skills->append();
    // A failing value or post cancels the appended row, so no half-filled skill is left in the
    // table.
    try {
        m_skills->setValue(SkillCol::Skill, m_id);
        m_skills->setValue(SkillCol::Effect, SpinEdit1->value());
        m_skills->setValue(SkillCol::Power, SpinEdit2->value());
        m_skills->setValue(SkillCol::Guard, SpinEdit3->value());
        m_skills->post();
    } catch (...) {
        m_skills->cancel();
        throw;
    }
    // Recorded only after a successful post, so a failed attempt may be tried again.
    m_present.insert(m_id);
    // The callback is optional; without one, the suit's skill text is left unchanged.
    if (m_join)
        m_join();
}
