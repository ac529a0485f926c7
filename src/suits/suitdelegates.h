#pragma once
// Cell editors of the suit tab. SuitCellDelegate holds typed values to the suit
// table's own rules (slot names cut at 20 code-page bytes, unsigned 32-bit
// columns in range), for the suit grid and the record view alike.
// SkillNameDelegate shows a skill ID by its name and edits it with a list of
// the dictionary's names; it draws the column's edit button (the skill picker)
// as the grid's own delegate would, since it takes that delegate's place.
#include "editbutton.h"

#include <QStyledItemDelegate>

class SkillDictionary;

class SuitCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    // The suit table column an index edits (grid or record view); -1 when none.
    static int suitColumn(const QModelIndex &index);
};

class SkillNameDelegate : public EditButtonDelegate {
    Q_OBJECT
public:
    SkillNameDelegate(const SkillDictionary *dict, ColumnTest hasButton, QObject *parent = nullptr)
        : EditButtonDelegate(std::move(hasButton), parent), m_dict(dict)
    {
    }
    QString displayText(const QVariant &value, const QLocale &locale) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private:
    const SkillDictionary *m_dict;
};
