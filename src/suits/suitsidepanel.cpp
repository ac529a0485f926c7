/*
 * Builds the suit tab's side panel and keeps its controls in step with the current suit in both
 * directions. The constructor lays out a collapsible body: the attribute group (texts, colours, 24
 * ability spins, 16 flag boxes and show options), the skills grid and three buttons. fillFrom
 * copies the current suit's columns into the controls. Each control's change handler runs under
 * runGuarded and hands its value to writeBack, which finds the column by the name stored on the
 * control and posts it. writeBack does nothing while the side-panel flag is clear, so filling the
 * controls writes nothing back.
 */
#include "suitsidepanel.h"

#include "datagrid.h"
#include "dataset.h"
#include "guard.h"
#include "suitcolors.h"
#include "suittable.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Abi1 … Abi24 and Flag1 … Flag16 as positions in the attribute list.
int abiAttribute(int i)
{
    // Abi1 to Abi14 take attributes 0 to 13, and the rest skip the sixteen flag positions: Abi15
    // (i = 14) gives 30 and Abi24 (i = 23) gives 39.
    return i < 14 ? i : i + 16;
}
int flagAttribute(int i)
{
    // The flags fill the gap the abilities leave: Flag1 (i = 0) is attribute 14 and Flag16 (i =
    // 15) is attribute 29.
    return 14 + i;
}

void setHintColumn(QWidget *w, const QString &column)
{
    // The tool tip and the property carry the same text, so that text must be the exact column
    // name that writeBack looks up; changing a tool tip here moves the control to another column.
    w->setToolTip(column);
    w->setProperty("column", column);
}

QString hintColumn(const QObject *w)
{
    return w->property("column").toString();
}

}  // namespace

SuitSidePanel::SuitSidePanel(Dataset *suits, Dataset *skills, QWidget *parent)
    : QWidget(parent), m_suits(suits), m_skills(skills)
{
    setObjectName(QStringLiteral("RzSizePanel2"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    HotSpot = new QToolButton(this);
    HotSpot->setObjectName(QStringLiteral("RzSizePanel2HotSpot"));
    HotSpot->setArrowType(Qt::RightArrow);
    HotSpot->setAutoRaise(true);
    HotSpot->setToolTip(QStringLiteral("收起/展开侧边栏"));
    HotSpot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    HotSpot->setFixedWidth(12);
    outer->addWidget(HotSpot);

    // Everything but HotSpot lives in m_body, so setCollapsed can hide it all at once while the
    // arrow button stays visible.
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(buildAttributes());

    DBGridEh6 = new DataGrid(m_body);
    DBGridEh6->setObjectName(QStringLiteral("DBGridEh6"));
    DBGridEh6->setDataset(skills);
    DBGridEh6->setSearchPanelVisible(false);
    DBGridEh6->setEmptyText(QStringLiteral("暂无技能"));
    DBGridEh6->setMinimumSize(200, 80);
    body->addWidget(DBGridEh6, 1);

    auto *buttons = new QHBoxLayout;
    Button16 = new QPushButton(QStringLiteral("新增技能"), m_body);
    Button16->setObjectName(QStringLiteral("Button16"));
    // Starts disabled; nothing in this file enables it.
    Button16->setEnabled(false);
    Button14 = new QPushButton(QStringLiteral("新增套装"), m_body);
    Button14->setObjectName(QStringLiteral("Button14"));
    SuitesSave = new QPushButton(QStringLiteral("保存数据"), m_body);
    SuitesSave->setObjectName(QStringLiteral("SuitesSave"));
    for (QPushButton *b : {Button16, Button14, SuitesSave})
        buttons->addWidget(b);
    body->addLayout(buttons);
    outer->addWidget(m_body, 1);
}

QWidget *SuitSidePanel::buildAttributes()
{
    // Must exist before the build helpers run: every control they make takes GroupBoxGroupItem as
    // its parent.
    GroupBoxGroupItem = new QGroupBox(QStringLiteral("附加属性设置"), m_body);
    GroupBoxGroupItem->setObjectName(QStringLiteral("GroupBoxGroupItem"));
    auto *v = new QVBoxLayout(GroupBoxGroupItem);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(4);
    v->addLayout(buildTexts());
    v->addLayout(buildColours());
    v->addLayout(buildAbilities());
    v->addLayout(buildFlags());
    v->addLayout(buildShowOptions());
    return GroupBoxGroupItem;
}

QLayout *SuitSidePanel::buildTexts()
{
    auto *texts = new QGridLayout;
    GroupName = new QLineEdit(GroupBoxGroupItem);
    GroupName->setObjectName(QStringLiteral("GroupName"));
    setHintColumn(GroupName, QStringLiteral("套装名称"));
    GroupHint = new QLineEdit(GroupBoxGroupItem);
    GroupHint->setObjectName(QStringLiteral("GroupHint"));
    setHintColumn(GroupHint, QStringLiteral("套装注释"));
    for (QLineEdit *e : {GroupName, GroupHint}) {
        // Names and notes longer than 100 characters cannot be typed; each keystroke fires
        // textChanged and writes the whole text back.
        e->setMaxLength(100);
        connect(e, &QLineEdit::textChanged, this,
                [this, e] { runGuarded([&] { SuitesStringChange(e); }); });
    }
    texts->addWidget(new QLabel(QStringLiteral("名称:"), GroupBoxGroupItem), 0, 0);
    texts->addWidget(GroupName, 0, 1);
    texts->addWidget(new QLabel(QStringLiteral("提示:"), GroupBoxGroupItem), 1, 0);
    texts->addWidget(GroupHint, 1, 1);
    return texts;
}

QLayout *SuitSidePanel::buildColours()
{
    auto *colours = new QHBoxLayout;
    auto colourPair = [&](const QString &caption, const QString &name, const QString &column,
                          QSpinBox *&spin, QLabel *&preview) {
        colours->addWidget(new QLabel(caption, GroupBoxGroupItem));
        spin = new QSpinBox(GroupBoxGroupItem);
        spin->setObjectName(name);
        spin->setRange(0, 255);
        setHintColumn(spin, column);
        preview = new QLabel(GroupBoxGroupItem);
        preview->setObjectName(name + QStringLiteral("Label"));
        preview->setFixedSize(22, 18);
        preview->setFrameShape(QFrame::Box);
        colours->addWidget(spin);
        colours->addWidget(preview);
        // The handler keeps the pointer itself: spin is a reference parameter of this helper call.
        QSpinBox *s = spin;
        connect(spin, &QSpinBox::valueChanged, this,
                [this, s] { runGuarded([&] { ColorChange(s); }); });
        // Set after the connection, so ColorChange runs once and paints the preview; its writeBack
        // returns at once because the flag is still clear during construction.
        spin->setValue(215);
        paintPreview(preview, 215);
    };
    colourPair(QStringLiteral("装备激活颜色:"), QStringLiteral("ZBFColor"),
               QStringLiteral("激活颜色"), ZBFColor, ZBFColorLabel);
    colourPair(QStringLiteral("属性激活颜色:"), QStringLiteral("SXColor"),
               QStringLiteral("属性颜色"), SXColor, SXColorLabel);
    colours->addStretch(1);
    return colours;
}

QLayout *SuitSidePanel::buildAbilities()
{
    const QStringList &attrs = suitAttributeNames();
    auto *abis = new QGridLayout;
    abis->setHorizontalSpacing(4);
    abis->setVerticalSpacing(2);
    // 24 label and spin pairs in 8 rows of three, each pair taking two grid columns: i = 4 lands
    // on row 1, columns 2 and 3.
    for (int i = 0; i < 24; ++i) {
        auto *spin = new QSpinBox(GroupBoxGroupItem);
        spin->setObjectName(QStringLiteral("Abi%1").arg(i + 1));
        spin->setRange(0, 65535);
        spin->setFixedWidth(68);
        setHintColumn(spin, attrs[abiAttribute(i)]);
        auto *label = new QLabel(attrs[abiAttribute(i)] + u':', GroupBoxGroupItem);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        abis->addWidget(label, i / 3, (i % 3) * 2);
        abis->addWidget(spin, i / 3, (i % 3) * 2 + 1);
        connect(spin, &QSpinBox::valueChanged, this,
                [this, spin] { runGuarded([&] { AbiChange(spin); }); });
        // Abi is filled in order, so Abi[i] is Abi(i+1) and fillFrom can map it back through
        // abiAttribute(i).
        Abi << spin;
    }
    return abis;
}

QLayout *SuitSidePanel::buildFlags()
{
    const QStringList &attrs = suitAttributeNames();
    auto *flags = new QGridLayout;
    flags->setVerticalSpacing(2);
    // A 4 by 4 grid: i = 5 goes to row 1, column 1.
    for (int i = 0; i < 16; ++i) {
        auto *box = new QCheckBox(attrs[flagAttribute(i)], GroupBoxGroupItem);
        box->setObjectName(QStringLiteral("Flag%1").arg(i + 1));
        setHintColumn(box, attrs[flagAttribute(i)]);
        flags->addWidget(box, i / 4, i % 4);
        // toggled also fires on setChecked, which is why fillFrom relies on the flag being clear.
        connect(box, &QCheckBox::toggled, this,
                [this, box] { runGuarded([&] { FlagClick(box); }); });
        Flag << box;
    }
    return flags;
}

QLayout *SuitSidePanel::buildShowOptions()
{
    auto *show = new QHBoxLayout;
    Show1 = new QCheckBox(QStringLiteral("显示套装"), GroupBoxGroupItem);
    Show1->setObjectName(QStringLiteral("Show1"));
    setHintColumn(Show1, QStringLiteral("显示套装"));
    // Show1 goes through FlagClick like the flags, writing 1 or 0 to its own column.
    connect(Show1, &QCheckBox::toggled, this, [this] { runGuarded([&] { FlagClick(Show1); }); });
    RadioButton1 = new QRadioButton(QStringLiteral("点数计算"), GroupBoxGroupItem);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("百分比计算"), GroupBoxGroupItem);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    for (QRadioButton *r : {RadioButton1, RadioButton2}) {
        setHintColumn(r, QStringLiteral("显示方式"));
        // clicked, unlike toggled, is not emitted when fillFrom calls setChecked, so only the
        // user's choice writes the shared "显示方式" column.
        connect(r, &QRadioButton::clicked, this,
                [this, r] { runGuarded([&] { RadioButtonClick(r); }); });
    }
    show->addWidget(Show1);
    show->addWidget(RadioButton1);
    show->addWidget(RadioButton2);
    show->addStretch(1);
    return show;
}

void SuitSidePanel::paintPreview(QLabel *label, int index)
{
    // The colour from suitColor is written as six hex digits, padded with zeros on the left, so a
    // small value still yields a valid CSS colour.
    label->setStyleSheet(QStringLiteral("background-color: #%1;")
                             .arg(QString::number(suitColor(index), 16).rightJustified(6, u'0')));
    // The colour is also kept as a plain number in the "rgb" property.
    label->setProperty("rgb", suitColor(index));
}

void SuitSidePanel::fillFrom(const Dataset &suits)
{
    // Without a current record the controls keep what they showed.
    if (suits.recNo() < 0)
        return;
    // A null column reads as 0.
    auto number = [&](int c) { return suits.value(c).isNull() ? 0 : suits.value(c).toLongLong(); };
    for (int i = 0; i < Abi.size(); ++i)
        Abi[i]->setValue(
            int(std::clamp<qint64>(number(SuitCol::FirstAttr + abiAttribute(i)), 0, 65535)));
    for (int i = 0; i < Flag.size(); ++i)
        Flag[i]->setChecked(number(SuitCol::FirstAttr + flagAttribute(i)) != 0);
    Show1->setChecked(number(SuitCol::ClientShow) != 0);
    const QVariant mode = suits.value(SuitCol::CalcByPercent);
    // Only 0 and 1 choose a button; a null or any other value leaves the radio buttons as they
    // were.
    if (!mode.isNull() && mode.toLongLong() == 0)
        RadioButton1->setChecked(true);
    else if (!mode.isNull() && mode.toLongLong() == 1)
        RadioButton2->setChecked(true);
    GroupName->setText(suits.text(SuitCol::Name));
    GroupHint->setText(suits.text(SuitCol::Hint));
    // The spin boxes clamp these to 0 to 255 themselves; a changed value repaints the preview
    // through ColorChange.
    ZBFColor->setValue(int(number(SuitCol::ItemColor)));
    SXColor->setValue(int(number(SuitCol::AbilColor)));
}

void SuitSidePanel::writeBack(const QString &column, const QVariant &value)
{
    // The write is skipped when the flag is clear, no suits are open or there is no current
    // record.
    if (!m_flag || !m_suits->isActive() || m_suits->recNo() < 0)
        return;
    // Noted before setValue changes the state: only an edit begun here is cancelled on failure.
    const bool wasBrowsing = m_suits->state() == Dataset::State::Browse;
    try {
        const int c = m_suits->columnIndex(column);
        // suitValue converts the control's value to what the table's column takes; an unknown
        // column or refused value throws into the catch below.
        m_suits->setValue(c, suitValue(m_suits->table(), c, value));
        m_suits->post();
    } catch (...) {
        // A refused value leaves the suit as it was (unless the user was
        // already editing it elsewhere: that edit stays for them to finish).
        if (wasBrowsing)
            m_suits->cancel();
        // Rethrown so the runGuarded around the handler reports the failure.
        throw;
    }
}

void SuitSidePanel::AbiChange(QSpinBox *spin)
{
    writeBack(hintColumn(spin), spin->value());
}

void SuitSidePanel::FlagClick(QCheckBox *box)
{
    writeBack(hintColumn(box), box->isChecked() ? 1 : 0);
}

void SuitSidePanel::RadioButtonClick(QRadioButton *button)
{
    // RadioButton2 writes 1 and RadioButton1 writes 0, the same values fillFrom reads back to
    // choose them.
    writeBack(hintColumn(button), button == RadioButton2 ? 1 : 0);
}

void SuitSidePanel::SuitesStringChange(QLineEdit *edit)
{
    writeBack(hintColumn(edit), edit->text());
}

void SuitSidePanel::ColorChange(QSpinBox *spin)
{
    // The preview is repainted even while the flag is clear, so it follows the spin when fillFrom
    // sets it.
    paintPreview(spin == ZBFColor ? ZBFColorLabel : SXColorLabel, spin->value());
    writeBack(hintColumn(spin), spin->value());
}

void SuitSidePanel::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_body->setVisible(!collapsed);
    // The arrow points left when collapsed and right when open.
    HotSpot->setArrowType(collapsed ? Qt::LeftArrow : Qt::RightArrow);
    emit collapsedChanged(collapsed);
}
