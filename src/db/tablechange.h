#pragma once
// TableChange: one change of a table's stored rows, kept so that it can be
// undone and done again. It holds what is needed for that and no more: the
// cells it changed with their values before and after, found by rowid; the
// whole rows it inserted or deleted; and steps outside the table that went
// with it (a drop-rate file that followed a renamed monster).
//
// The table describes each change of its rows (a Write, a view's posted edit
// or insert, a deleted row, a whole appended row, a stored value put in place)
// and hands it to its change sink (TableStore::setChangeSink); a ChangeGroup
// gathers the changes of one bulk operation into one. The window keeps them
// on the document's undo stack.
//
// undo() and redo() write a table of the game database in one transaction
// (BEGIN IMMEDIATE), after checking inside it that the stored rows still hold
// what the change left there; when they do not (the game server or the SQL
// console changed them since), nothing is written and AppError names the row.
// Then the table's rows follow (TableStore::restore) and its views with them.
// A table in memory has only its rows.
#include "columnstore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <vector>

class GameDatabase;
class SqlStatement;
class TableStore;

// A part of a change outside the table's rows: undone after the rows, done
// again after them. It reports what it could not do in notes instead of
// throwing, since the rows are written by then.
class ChangeStep {
public:
    virtual ~ChangeStep() = default;
    virtual void undo(QStringList &notes) = 0;
    virtual void redo(QStringList &notes) = 0;
};

class TableChange {
public:
    // The columns are the table's (the database table's when none are read yet).
    TableChange(TableStore &table, const QString &text);
    ~TableChange();
    TableChange(const TableChange &) = delete;
    TableChange &operator=(const TableChange &) = delete;

    TableStore &table() const { return *m_table; }
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    bool isEmpty() const;
    // Rows the change touches (changed, inserted or deleted).
    int rowCount() const;

    // ---- describing (column: the table's column index) ------------------------
    void addCell(qint64 rowId, int column, const QVariant &before, const QVariant &after);
    // A whole row, one value per column.
    void addInsertedRow(qint64 rowId, const QVector<QVariant> &values);
    void addDeletedRow(qint64 rowId, const QVector<QVariant> &values);
    // Rows of a statement that reads "rowid, *" of the table.
    void addDeletedRows(SqlStatement &rows);
    void addInsertedRows(SqlStatement &rows);
    // Rows held column by column: a store per column of the change, a cell per row.
    void addDeletedRows(const std::vector<qint64> &rowIds,
                        const std::vector<std::unique_ptr<ColumnStore>> &cells);
    void addInsertedRows(const std::vector<qint64> &rowIds,
                         const std::vector<std::unique_ptr<ColumnStore>> &cells);
    void addStep(std::unique_ptr<ChangeStep> step);
    // Takes in what another change of the same table describes.
    void absorb(TableChange &other);
    // Puts what was described into its compact form (the table does it before
    // handing a change to its sink): each cell once, from its first value to
    // its last, rows inserted and deleted again gone.
    void seal();

    // ---- showing it before it is written -------------------------------------------
    // One changed cell, or one whole row inserted or deleted, as a preview lists it.
    struct Line {
        enum Kind { Changed, Inserted, Deleted };
        Kind kind = Changed;
        qint64 rowId = 0;
        QString key;  // the row's ClassID as the table holds it before the change
        QString column;  // the changed column; empty for a whole row
        QString before, after;  // texts as the grid shows them; a whole row as "column=value; …"
    };
    // Rows whose cells change, rows inserted, rows deleted.
    int changedRowCount();
    int insertedRowCount() const;
    int deletedRowCount() const;
    // The first `limit` lines: rows deleted, then changed cells by rowid, then rows inserted.
    QList<Line> lines(int limit);

    // ---- applying -----------------------------------------------------------------
    // Throw AppError when refused; the table and its views are then unchanged.
    // No view of the table may hold a pending edit.
    void undo();
    void redo();
    // What the last undo() or redo() could not do outside the table.
    QStringList notes() const { return m_notes; }

private:
    struct Cell;
    struct Cells;
    struct Rows;
    struct Sql;
    struct Mapping;
    void addRows(std::unique_ptr<Rows> &to, const std::vector<qint64> &rowIds,
                 const std::vector<std::unique_ptr<ColumnStore>> &cells);

    // lines(): whole rows inserted or deleted, then changed cells, up to limit lines in all.
    void addRowLines(const Rows *rows, Line::Kind kind, int limit, QList<Line> &out) const;
    void addCellLines(int limit, QList<Line> &out) const;
    // A whole row as "column=value; …", the empty columns left out, cut at a length.
    QString rowText(const Rows &rows, int i) const;
    // The ClassID of changed row i before the change (as the table holds it
    // when the change does not touch it).
    QString keyBefore(size_t i) const;
    int idColumn() const;  // among the change's columns; -1 when none

    // seal(): each described cell once, those that end as they began left
    // out, and a cell of a row inserted or deleted folded into that row.
    std::vector<Cell> changedCells();
    void holdCells(const std::vector<Cell> &cells);
    void apply(bool undo);
    void writeTable(GameDatabase &db, bool undo, const Rows &remove, const Rows &add);
    void updateCells(GameDatabase &db, const Sql &sql, bool undo);
    // One row's cells, checked and written by one statement; false when the
    // row no longer holds what the change left (nothing written then).
    bool updateRow(GameDatabase &db, const Sql &sql, bool undo, size_t row);
    // Every row's cells through one mapping (tablechangemapping.cpp): the
    // first row that no longer holds what the change left, nothing written
    // then; or none, every row written.
    std::optional<size_t> updateThroughMapping(GameDatabase &db, const Sql &sql, bool undo);
    [[noreturn]] void refuseCellsOf(GameDatabase &db, bool undo, size_t row) const;
    void removeRows(GameDatabase &db, const Sql &sql, const Rows &rows, bool undo);
    void addRows(GameDatabase &db, const Sql &sql, const Rows &rows, bool undo);
    void checkMemory(bool undo, const Rows &remove, const Rows &add) const;
    void followInTable(bool undo, const Rows &remove, const Rows &add);
    // "物品表", or the table's name for one that is not a game table.
    QString tableLabel() const;
    QString nameColumn() const;  // the column that names a row of a game table
    // The row as the operator knows it: by its ClassID and name as the table
    // holds them now, or as given for a row that is gone.
    QString rowLabel(GameDatabase *db, qint64 rowId, const QString &classId,
                     const QString &name) const;
    QString refusal(bool undo, const QString &what) const;
    QString changedBehind(bool undo, const QString &row, bool gone) const;

    TableStore *m_table;
    QString m_text;
    QStringList m_names;  // the columns the rows and cells are held in
    std::vector<FieldType> m_types;
    std::vector<Cell> m_raw;  // described cells before seal()
    std::unique_ptr<Cells> m_cells;
    std::unique_ptr<Rows> m_inserted;
    std::unique_ptr<Rows> m_deleted;
    std::vector<std::unique_ptr<ChangeStep>> m_steps;
    QStringList m_notes;
};

// Gathers every change a bulk operation makes to a table's stored rows into
// one TableChange and hands it to the table's sink when the group ends. Also
// when the operation fails after its commit: what reached the rows was
// committed. Inside another group of the same table it adds to that one; for
// a table without a sink it does nothing (change() is then null).
class ChangeGroup {
public:
    ChangeGroup(TableStore &table, const QString &text);
    ~ChangeGroup();
    ChangeGroup(const ChangeGroup &) = delete;
    ChangeGroup &operator=(const ChangeGroup &) = delete;
    TableChange *change() const { return m_change.get(); }
    // What was gathered did not last (the transaction rolled back): nothing is handed over.
    void discard();

private:
    TableStore &m_table;
    std::unique_ptr<TableChange> m_change;
};
