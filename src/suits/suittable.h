#pragma once
// The suit table: one in-memory row per suit of the suit list file, 65 columns
// whose names are the window's own captions, plus two hidden columns that keep
// the keys of a suit section this editor does not know and the comment on its
// header line, so a load and save never lose them. Also the suit state record TSuite and the fill
// of the table from the in-memory INI.
#include "suitini.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <utility>
#include <vector>

class CodePageTables;
class Dataset;
class DatasetRow;
class TableStore;
struct DatasetColumn;

namespace SuitCol {
constexpr int Number = 0;  // 编号
constexpr int Name = 1;  // 套装名称
constexpr int FirstSlot = 2;  // 衣服 … 时装
constexpr int SlotCount = 17;
constexpr int ItemColor = 19;  // 激活颜色
constexpr int AbilColor = 20;  // 属性颜色
constexpr int ClientShow = 21;  // 显示套装
constexpr int CalcByPercent = 22;  // 显示方式
constexpr int FirstAttr = 23;  // the 40 attribute columns
constexpr int AttrCount = 40;
constexpr int Skills = 63;  // 技能
constexpr int Hint = 64;  // 套装注释
constexpr int Extra = 65;  // hidden: unknown keys of the section, one line each
constexpr int Comment = 66;  // hidden: the section header's comment, as written
constexpr int Count = 67;
constexpr int SlotBytes = 20;  // a slot holds at most this many code-page bytes
}  // namespace SuitCol

// The suit state record (one global instance): Cout numbers the next new suit,
// Save is set while the table holds unsaved changes; the other fields serve as
// the read buffer of one section.
struct TSuite {
    qint32 Cout = 0;
    bool Save = false;
    QString SuiteName;
    qint32 ItemColor = 0;
    qint32 AbilColor = 0;
    qint32 ClientShow = 0;
    qint32 CalcByPercent = 0;
    QString Hint;
    QString UseItems;
    QString Attribute;
    QString SkillPlus;
};
TSuite &Suite();

const QStringList &suitSlotNames();  // 17, in "UseItems" order
const QStringList &suitAttributeNames();  // 40, in "Attribute" order
QVector<DatasetColumn> suitTableColumns();
// Sets the columns of an in-memory view to the suit table's (closes it).
void makeSuitTable(Dataset &view);
// Sets the columns of a table in memory to the suit table's (no rows then).
void makeSuitTable(TableStore &table);

bool isSuitSlotColumn(int c);
bool isSuitU32Column(int c);  // unsigned 32-bit columns
bool isSuitNumericColumn(int c);  // 19 … 62

// Text cut to at most maxBytes bytes in the code page, never inside a character.
QString cutToCodePageBytes(const QString &text, int maxBytes);

// What the suit table holds for v in column c: slot texts cut to 20
// code-page bytes, unsigned 32-bit columns checked for their range, and then
// converted as the column stores it. Throws AppError for a value the column
// cannot hold.
QVariant suitValue(const TableStore &table, int c, const QVariant &v);

// Puts one whole suit row after the last (in memory: the next rowid) as one
// change of the table, described under `text`; its views hear of it once and
// show it whatever their filters. Returns its stored row. Throws AppError for
// a value a column cannot hold (nothing is stored then) and when the table
// holds no rows yet (nothing loaded).
int insertSuitRow(TableStore &table, const QString &text, QVector<QVariant> values);

// Appends one suit row from a section (as the fill does) as insertSuitRow
// puts it; number goes into 编号. On a value a column cannot hold nothing is
// stored and AppError names the section and key. Returns its stored row.
int appendSuitRow(TableStore &table, const SuitIni::Section &section, int number);
// The same through a view, whose current row it becomes.
void appendSuitRow(Dataset &view, const SuitIni::Section &section, int number);

// Reads the four integers the way the server does: missing or not a number gives 215.
void readSuitSection(const SuitIni::Section &section, TSuite &buffer);

struct SuitFillResult {
    int rows = 0;
    bool complete = true;  // false when a bad value stopped the fill
    QString error;  // which section and key, and why
};

// Fills the table from the INI: Count from "SuiteItems" sets Cout, Save is
// cleared, sections "0" … Count-1 with a non-empty UseItems become rows; a bad
// value stops the fill at that suit (the rows before stay). The table starts
// empty (with the suit columns). A load is no edit: nothing is described, and
// the table's views hear nothing either: a window opens its view (empty)
// first and lends it until the fill ends, asking for its rows to be read
// again on return (ViewLoan::rereadOnReturn) and, between the steps of a fill
// in steps, taking in what is there so far (Dataset::refilter).
SuitFillResult FillSuitTable(const SuitIni &ini, TableStore &table, TSuite &suite);

// The same fill in steps, so that a window's loop can turn between them: the
// start prepares as FillSuitTable does (Cout, Save, the table empty). The ini
// must stay as it is until the last step. Ending with the rows of
// FillSuitTable, whatever the steps.
class SuitTableFill {
public:
    SuitTableFill(const SuitIni &ini, TableStore &table, TSuite &suite);
    ~SuitTableFill();
    SuitTableFill(const SuitTableFill &) = delete;
    SuitTableFill &operator=(const SuitTableFill &) = delete;

    // Appends the next suits, at most `suits` of them; true once every suit is
    // in or a bad value stopped the fill.
    bool step(int suits);
    bool done() const { return m_next >= m_sections.size() || !m_result.complete; }
    const SuitFillResult &result() const { return m_result; }

private:
    TableStore &m_table;
    std::vector<std::pair<int, const SuitIni::Section *>> m_sections;
    size_t m_next = 0;
    SuitFillResult m_result;
    std::shared_ptr<const CodePageTables> m_tables;
    std::unique_ptr<DatasetRow> m_row;
};

// The "UseItems" and "Attribute" texts of a stored row as the save writes them.
QString suitUseItemsText(const TableStore &table, int row);
QString suitAttributeText(const TableStore &table, int row);
// The same of a row the view shows.
QString suitUseItemsText(const Dataset &view, int shownRow);
QString suitAttributeText(const Dataset &view, int shownRow);
