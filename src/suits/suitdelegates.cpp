/*
 * Item delegates for the suit grids. SuitCellDelegate edits any cell in a frameless line edit and
 * vets slot and unsigned 32-bit columns before storing the text. SkillNameDelegate shows skill ids
 * by their dictionary names and edits them with a combo box of those names.
 */
#include "suitdelegates.h"

#include "dataset.h"
#include "datasetmodel.h"
#include "guard.h"
#include "recordview.h"
#include "suitskills.h"
#include "suittable.h"

#include <QComboBox>
#include <QLineEdit>

int SuitCellDelegate::suitColumn(const QModelIndex &index)
{
    // In the record view each row is one field, so the dataset column comes from the row; other
    // models use the index's column directly.
    if (auto *record = qobject_cast<const RecordModel *>(index.model()))
        return record->datasetColumn(index.row());
    return index.column();
}

QWidget *SuitCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &) const
{
    auto *e = new QLineEdit(parent);
    e->setFrame(false);
    return e;
}

void SuitCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
}

void SuitCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    QString text = static_cast<QLineEdit *>(editor)->text();
    const int c = suitColumn(index);
    // Slot text goes through cutToCodePageBytes with SuitCol::SlotBytes before it is stored.
    if (isSuitSlotColumn(c))
        text = cutToCodePageBytes(text, SuitCol::SlotBytes);
    // A blank cell is stored as typed without parsing. Other text must parse: "-1" or "4294967296"
    // is reported, and the return leaves the model unchanged.
    if (isSuitU32Column(c) && !text.trimmed().isEmpty()) {
        qint64 v = 0;
        if (!parseU32(text, v)) {
            const Dataset *ds = nullptr;
            if (auto *record = qobject_cast<const RecordModel *>(model))
                ds = record->dataset();
            else if (auto *grid = qobject_cast<const DatasetModel *>(model))
                ds = grid->dataset();
            // The dataset is looked up in either model kind only to name the field; with neither,
            // the name is left empty.
            ErrorHook::report(QStringLiteral("字段“%1”不能保存“%2”：应为 0 到 4294967295 的整数")
                                  .arg(ds ? ds->column(c).name : QString(), text));
            return;
        }
    }
    model->setData(index, text, Qt::EditRole);
}

QString SkillNameDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    bool ok = false;
    const int id = value.toInt(&ok);
    // An id the dictionary lacks falls back to the base display, which shows the raw value.
    if (ok && m_dict->contains(id))
        return m_dict->name(id);
    return EditButtonDelegate::displayText(value, locale);
}

QWidget *SkillNameDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                         const QModelIndex &) const
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("SkillNameList"));
    // Each item carries its int id as data, so names and values pair up by index.
    for (int i = 0; i < m_dict->values().size(); ++i)
        box->addItem(m_dict->names()[i], m_dict->values()[i].toInt());
    return box;
}

void SkillNameDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    // findData gives -1 for an id not in the dictionary, leaving the box with nothing chosen.
    box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toInt()));
}

void SkillNameDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    // With nothing chosen the model is not touched, so an unknown id survives until a name is
    // picked.
    if (box->currentIndex() >= 0)
        model->setData(index, box->currentData(), Qt::EditRole);
}
