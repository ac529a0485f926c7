#pragma once
// The cell delegate of the DataGrid views. In a column that carries an edit
// button it draws an ellipsis button at the right of every cell, always, not
// only on the current one, so the user sees which cells open an editor; the
// in-place editor leaves the button free, and F4 or Alt+Down typed into it
// asks for the drop-down editor as well.
#include <QStyledItemDelegate>
#include <functional>

class EditButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ColumnTest = std::function<bool(int column)>;
    EditButtonDelegate(ColumnTest hasButton, QObject *parent = nullptr);

    // Where the button sits in a cell.
    static QRect buttonRect(const QRect &cell);
    // The keys that open a drop-down editor, as users of grid drop-downs expect.
    static bool isDropDownKey(const QKeyEvent *key);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

signals:
    // F4 or Alt+Down in the in-place editor of a column with a button; the
    // editor's text has been handed to the model and the editor closed.
    void dropDownKey(int column);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    ColumnTest m_hasButton;
};
