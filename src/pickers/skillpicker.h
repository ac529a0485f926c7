#pragma once
// SkillPicker: the skill picker. A searchable list of the game's skills
// (a dataset of "select SkillID,SkillName from skill", re-read on every opening);
// a double-click (or Enter) closes it with OK and hands the chosen SkillID back.
// Any grid column can use it: bind(grid, field, skills).
#include "dropdownform.h"

class DataGrid;
class Dataset;

class SkillPicker : public TCustomDropDownFormEh {
    Q_OBJECT
public:
    SkillPicker(Dataset *skills, QWidget *parent = nullptr);

    // Binds the picker to a column; the SkillID goes into assignBack (the
    // column's own field when empty).
    static DropDownColumn *bind(DataGrid *grid, const QString &field, Dataset *skills,
                                const QString &assignBack = QString());

    void CustomDropDownFormEhShow(const DropDownContext &context) override;
    void CustomDropDownFormEhReturnParams(QVariantList &params) override;
    void DBGridEh1DblClick();

    DataGrid *DBGridEh1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Dataset *m_skills;
};
