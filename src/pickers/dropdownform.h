#pragma once
// Drop-down editors of grid columns. A column bound to an editor shows its edit
// button at all times; the button (or F4 / Alt+Down) makes a fresh editor, which
// is told how many values it gets (init), then sees the row (show) and may close
// at once; otherwise it opens under the cell, on top, window-modal, so the row
// cannot change under it. Only an OK close hands a value back (return params):
// it goes into the column's assign-back field, and the row is posted at once
// unless it was already being edited (then the table's usual saving keeps it).
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <functional>

class DataGrid;
class Dataset;

struct DropDownContext {
    DataGrid *grid = nullptr;
    Dataset *dataset = nullptr;  // on the row the editor was opened for
    int row = -1;
    int column = -1;
};

// The base of every drop-down editor.
class TCustomDropDownFormEh : public QDialog {
    Q_OBJECT
public:
    explicit TCustomDropDownFormEh(QWidget *parent = nullptr);

    // Records how many values the column passes.
    virtual void CustomDropDownFormEhInitForm(int paramCount) { m_paramCount = paramCount; }
    // Before the editor shows: read the row; closeForm() here closes it at once.
    virtual void CustomDropDownFormEhShow(const DropDownContext &context) = 0;
    // After an OK close: put the value to hand back into params[0] (none: nothing is written).
    virtual void CustomDropDownFormEhReturnParams(QVariantList &params) { Q_UNUSED(params); }

    int paramCount() const { return m_paramCount; }
    // Closes with the result (Accepted is OK); before the editor is shown it
    // only records the result, so the editor never appears.
    void closeForm(int result);
    bool closedBeforeShow() const { return m_closedEarly; }

private:
    int m_paramCount = 0;
    bool m_closedEarly = false;
};

// The binding of one grid column (a field name, without regard to case) to an editor.
class DropDownColumn : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<TCustomDropDownFormEh *(QWidget *parent)>;

    // Binds the column, replacing an earlier binding of the same field, and
    // shows its edit button.
    static DropDownColumn *bind(DataGrid *grid, const QString &field, const QString &editorClass,
                                const QString &assignBack, Factory factory);
    // The binding of a field of the grid; nullptr when none.
    static DropDownColumn *bindingOf(const DataGrid *grid, const QString &field);

    QString field() const { return m_field; }
    QString editorClass() const { return m_editorClass; }
    QString assignBack() const { return m_assignBack; }
    // The editor that is open now; nullptr when none.
    TCustomDropDownFormEh *openForm() const { return m_form; }

    // Opens the editor on a cell of the column (what the edit button does).
    void dropDown(int row, int column);

signals:
    void formShown(TCustomDropDownFormEh *form);
    void formClosed(int result);

private:
    DropDownColumn(DataGrid *grid, const QString &field, const QString &editorClass,
                   const QString &assignBack, Factory factory);
    void finish(TCustomDropDownFormEh *form, int result, qint64 bookmark);
    void writeBack(const QVariant &value, qint64 bookmark);
    void place(TCustomDropDownFormEh *form, int row, int column);

    DataGrid *m_grid;
    QString m_field;
    QString m_editorClass;
    QString m_assignBack;
    Factory m_factory;
    QPointer<TCustomDropDownFormEh> m_form;
};
