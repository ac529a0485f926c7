#pragma once
// HumanoidOpener: the humanoid configuration opener of the monster grid's
// Race column. For a monster of Race 60 or 61 it opens the monster's equipment
// file in the text editor, creating it from the template when the user asks;
// it hands nothing back, so the Race cell never changes.
#include "dropdownform.h"

class DataGrid;

class HumanoidOpener : public TCustomDropDownFormEh {
    Q_OBJECT
public:
    explicit HumanoidOpener(const QString &serverRoot, QWidget *parent = nullptr);

    // Binds the opener to a column of the monster grid.
    static DropDownColumn *bind(DataGrid *grid, const QString &field);

    void CustomDropDownFormEhShow(const DropDownContext &context) override;

private:
    QString m_root;
};
