#include "suittable.h"

#include "codepagetables.h"
#include "columnstore.h"
#include "dataset.h"
#include "errors.h"
#include "helpers.h"
#include "tablechange.h"
#include "tablestore.h"
#include "textfile.h"

#include <QStringEncoder>
#include <QVarLengthArray>
#include <limits>
#include <map>
#include <memory>

namespace {

const QString kComma = QStringLiteral(",");
const QString kNull = QStringLiteral("NULL");

// The keys the editor reads and writes; everything else in a suit section is kept aside.
const QStringList &knownKeys()
{
    static const QStringList keys {
        QStringLiteral("SuiteName"),  QStringLiteral("ItemColor"),     QStringLiteral("AbilColor"),
        QStringLiteral("ClientShow"), QStringLiteral("CalcByPercent"), QStringLiteral("Hint"),
        QStringLiteral("UseItems"),   QStringLiteral("Attribute"),     QStringLiteral("SkillPlus")};
    return keys;
}

bool isKnownKey(const QString &key)
{
    return knownKeys().contains(key, Qt::CaseInsensitive);
}

QString extraLines(const SuitIni::Section &section)
{
    QStringList lines;
    for (const SuitIni::Entry &e : section.entries)
        if (e.kind == SuitIni::Entry::Comment || !isKnownKey(e.key))
            lines << e.line();
    return lines.join(u'\n');
}

constexpr qint64 kU32Max = 4294967295LL;

}  // namespace

TSuite &Suite()
{
    static TSuite suite;
    return suite;
}

const QStringList &suitSlotNames()
{
    static const QStringList names {
        QStringLiteral("衣服"),   QStringLiteral("武器"),   QStringLiteral("勋章"),
        QStringLiteral("项链"),   QStringLiteral("头盔"),   QStringLiteral("左手镯"),
        QStringLiteral("右手镯"), QStringLiteral("左戒指"), QStringLiteral("右戒指"),
        QStringLiteral("毒符"),   QStringLiteral("腰带"),   QStringLiteral("靴子"),
        QStringLiteral("宝石"),   QStringLiteral("斗笠"),   QStringLiteral("军鼓"),
        QStringLiteral("马牌"),   QStringLiteral("时装")};
    return names;
}

const QStringList &suitAttributeNames()
{
    static const QStringList names {
        QStringLiteral("HP"),       QStringLiteral("MP"),       QStringLiteral("物防"),
        QStringLiteral("魔防"),     QStringLiteral("攻击"),     QStringLiteral("魔法"),
        QStringLiteral("道术"),     QStringLiteral("准确"),     QStringLiteral("敏捷"),
        QStringLiteral("魔法躲避"), QStringLiteral("毒物躲避"), QStringLiteral("毒物恢复"),
        QStringLiteral("HP恢复"),   QStringLiteral("MP恢复"),   QStringLiteral("麻痹"),
        QStringLiteral("护身"),     QStringLiteral("传送"),     QStringLiteral("复活"),
        QStringLiteral("负载"),     QStringLiteral("技巧"),     QStringLiteral("探测"),
        QStringLiteral("吸血"),     QStringLiteral("隐身"),     QStringLiteral("防麻痹"),
        QStringLiteral("防全毒"),   QStringLiteral("破复活"),   QStringLiteral("破护身"),
        QStringLiteral("记忆属性"), QStringLiteral("背包不掉"), QStringLiteral("身上不掉"),
        QStringLiteral("内功恢复"), QStringLiteral("暴击"),     QStringLiteral("目标爆率"),
        QStringLiteral("防爆"),     QStringLiteral("忽视防御"), QStringLiteral("增加伤害"),
        QStringLiteral("伤害反射"), QStringLiteral("物伤减免"), QStringLiteral("魔伤减免"),
        QStringLiteral("经验吸收")};
    return names;
}

bool isSuitSlotColumn(int c)
{
    return c >= SuitCol::FirstSlot && c < SuitCol::FirstSlot + SuitCol::SlotCount;
}

bool isSuitU32Column(int c)
{
    // Attribute positions 1-14 and 31-40.
    return (c >= SuitCol::FirstAttr && c < SuitCol::FirstAttr + 14) ||
           (c >= SuitCol::FirstAttr + 30 && c < SuitCol::FirstAttr + SuitCol::AttrCount);
}

bool isSuitNumericColumn(int c)
{
    return c >= SuitCol::ItemColor && c < SuitCol::FirstAttr + SuitCol::AttrCount;
}

QVector<DatasetColumn> suitTableColumns()
{
    auto col = [](const QString &name, const QString &declared) {
        DatasetColumn c;
        c.name = name;
        c.declaredType = declared;
        return c;
    };
    // tinyint: unsigned 8-bit; bigint holds the unsigned 32-bit columns, whose
    // range setSuitValue checks.
    QVector<DatasetColumn> cols;
    cols << col(QStringLiteral("编号"), QStringLiteral("int"))
         << col(QStringLiteral("套装名称"), QStringLiteral("text"));
    for (const QString &s : suitSlotNames())
        cols << col(s, QStringLiteral("varchar(20)"));
    cols << col(QStringLiteral("激活颜色"), QStringLiteral("tinyint"))
         << col(QStringLiteral("属性颜色"), QStringLiteral("tinyint"))
         << col(QStringLiteral("显示套装"), QStringLiteral("tinyint"))
         << col(QStringLiteral("显示方式"), QStringLiteral("tinyint"));
    const QStringList &attrs = suitAttributeNames();
    for (int i = 0; i < attrs.size(); ++i)
        cols << col(attrs[i], isSuitU32Column(SuitCol::FirstAttr + i) ? QStringLiteral("bigint")
                                                                      : QStringLiteral("tinyint"));
    cols << col(QStringLiteral("技能"), QStringLiteral("text"))
         << col(QStringLiteral("套装注释"), QStringLiteral("text"));
    DatasetColumn extra = col(QStringLiteral("其他键"), QStringLiteral("text"));
    extra.visible = false;
    DatasetColumn comment = col(QStringLiteral("节注释"), QStringLiteral("text"));
    comment.visible = false;
    cols << extra << comment;
    return cols;
}

void makeSuitTable(Dataset &view)
{
    view.setMemoryColumns(suitTableColumns());
}

void makeSuitTable(TableStore &table)
{
    table.setMemoryColumns(suitTableColumns());
}

namespace {

// The code page encoder of this thread, kept between calls: making one costs
// far more than encoding the few characters of a slot. Made anew when the code
// page changes and after an error (a code page converter keeps its error flag
// through resetState()).
struct SlotEncoder {
    QByteArray codePage;
    std::unique_ptr<QStringEncoder> encoder;
};

// The size of text in the code page; false when a character cannot be encoded.
bool codePageSize(QStringView text, qsizetype &size)
{
    const QByteArray name = TextFile::codePageName();
    if (const auto tables = CodePageTables::forCodePage(name)) {
        size = tables->encodedSize(text);
        if (size >= 0)
            return true;
    }
    thread_local SlotEncoder slot;
    if (!slot.encoder || slot.codePage != name) {
        slot.encoder = std::make_unique<QStringEncoder>(name.constData());
        slot.codePage = name;
    }
    QStringEncoder &encoder = *slot.encoder;
    size = QByteArray(encoder.encode(text)).size();
    if (encoder.hasError()) {
        slot.encoder.reset();
        return false;
    }
    encoder.resetState();
    return true;
}

bool hasSurrogate(QStringView text)
{
    for (const QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

// Whether cutToCodePageBytes gives the text back whole, when that is quick to
// tell (false leaves it to cutToCodePageBytes).
bool fitsCodePageBytes(QStringView text, int maxBytes)
{
    qsizetype size = 0;
    return !hasSurrogate(text) && codePageSize(text, size) && size <= maxBytes;
}

}  // namespace

QString cutToCodePageBytes(const QString &text, int maxBytes)
{
    // A text without surrogates leaves nothing pending in the encoder, so the
    // reused one gives what a new one would; one that fits is the usual case.
    qsizetype fits = 0;
    if (!hasSurrogate(text) && codePageSize(text, fits) && fits <= maxBytes)
        return text;
    QStringEncoder whole(TextFile::codePageName().constData());
    const QByteArray all = whole.encode(text);
    if (!whole.hasError() && all.size() <= maxBytes)
        return text;
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype len =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ? 2
                : 1;
        QStringEncoder one(TextFile::codePageName().constData());
        const QByteArray b = one.encode(QStringView(text).mid(i, len));
        // A character the code page cannot hold is refused when the file is
        // written; here it takes the room of a double-byte character.
        const int size = one.hasError() ? 2 : int(b.size());
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += len;
    }
    return text.left(i);
}

namespace {

// suitValue before the column's own conversion.
QVariant suitCellValue(const TableStore &table, int c, const QVariant &v)
{
    if (isSuitSlotColumn(c) && v.isValid() && !v.isNull())
        return cutToCodePageBytes(v.toString(), SuitCol::SlotBytes);
    if (isSuitU32Column(c) && v.isValid() && !v.isNull()) {
        const QString name = table.column(c).name;
        qint64 x = 0;
        if (isIntegralVariant(v)) {
            x = v.toLongLong();
        } else {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            x = s.toLongLong(&ok, 10);
            if (!ok)
                throw AppError(QStringLiteral("字段“%1”不能保存“%2”：不是整数").arg(name, s));
        }
        if (x < 0 || x > kU32Max)
            throw AppError(QStringLiteral("字段“%1”不能保存“%2”：超出范围 0 到 %3")
                               .arg(name)
                               .arg(x)
                               .arg(kU32Max));
        return x;
    }
    return v;
}

}  // namespace

QVariant suitValue(const TableStore &table, int c, const QVariant &v)
{
    return TableStore::coerce(table.column(c), suitCellValue(table, c, v));
}

namespace {

// The keys the table reads, in the order of TSuite's fields.
enum SuitKey {
    KeyName,
    KeyItemColor,
    KeyAbilColor,
    KeyClientShow,
    KeyCalcByPercent,
    KeyHint,
    KeyUseItems,
    KeyAttribute,
    KeySkillPlus,
    KeyCount
};

// Which of them the key is (as Section::find compares: without regard to
// case); KeyCount for any other. Case-insensitive equality needs equal sizes.
int suitKeyOf(const QString &key, int &next)
{
    const QStringList &keys = knownKeys();
    // Sections list their keys as written, in this order: the expected key
    // spelled as here settles most of them with one compare.
    if (next < KeyCount && keys[next].size() == key.size() && QStringView(keys[next]) == key)
        return next++;
    for (int k = 0; k < KeyCount; ++k) {
        if (keys[k].size() == key.size() && keys[k].compare(key, Qt::CaseInsensitive) == 0) {
            next = k + 1;
            return k;
        }
    }
    return KeyCount;
}

// The entry of each key the table reads (the first, as Section::find gives it;
// nullptr when missing), and whether the section has lines the table keeps
// aside. One walk over the entries instead of a search per key.
struct SuitEntries {
    const SuitIni::Entry *at[KeyCount] = {};
    bool extra = false;

    explicit SuitEntries(const SuitIni::Section &section)
    {
        int next = 0;
        for (const SuitIni::Entry &e : section.entries) {
            if (e.kind == SuitIni::Entry::Comment) {
                extra = true;
                continue;
            }
            const int k = suitKeyOf(e.key, next);
            if (k == KeyCount)
                extra = true;
            else if (!at[k])
                at[k] = &e;
        }
    }
    QStringView text(int k) const { return at[k] ? QStringView(at[k]->value) : QStringView(); }
    // The server's reading of a number: missing or not a number gives 215.
    int integer(int k) const
    {
        // A plain number reads as itself, as parseIniInteger reads it.
        qint64 plain = 0;
        if (at[k] && plainDecimal(at[k]->value, plain))
            return int(plain);
        int v = 215;
        if (!at[k] || !parseIniInteger(at[k]->value, v))
            v = 215;
        return v;
    }
};

}  // namespace

void readSuitSection(const SuitIni::Section &section, TSuite &b)
{
    const SuitEntries found(section);
    auto text = [&](int k) { return found.at[k] ? found.at[k]->value : QString(); };
    b.SuiteName = text(KeyName);
    b.ItemColor = found.integer(KeyItemColor);
    b.AbilColor = found.integer(KeyAbilColor);
    b.ClientShow = found.integer(KeyClientShow);
    b.CalcByPercent = found.integer(KeyCalcByPercent);
    b.Hint = text(KeyHint);
    b.UseItems = text(KeyUseItems);
    b.Attribute = text(KeyAttribute);
    b.SkillPlus = text(KeySkillPlus);
}

namespace {

// An attribute value that is not a plain number, as the server reads it:
// blanks and control characters around it go, every other character is part
// of it. The column's own reading would also take a wide space away.
QString attributeText(QStringView token, const QString &column)
{
    const QStringView t = iniTrimmed(token);
    if (!t.isEmpty() && (t.front().isSpace() || t.back().isSpace()))
        throw AppError(
            QStringLiteral("字段“%1”不能保存“%2”：不是整数").arg(column, token.toString()));
    return t.toString();
}

// The items of UseItems, a slot each, as far as there are slots; "null" leaves
// its slot empty. An item that fits its slot in the code page goes in as the
// text of the section itself (the common case, no copy); a longer one as the
// column converts it, which refuses what it cannot hold.
void putSlotItems(DatasetRow &row, const TableStore &table, QStringView useItems,
                  const CodePageTables *tables)
{
    qsizetype at = 0;
    for (int k = 0; k < SuitCol::SlotCount; ++k) {
        const QStringView token = SplitFirstAt(useItems, at, kComma);
        if (token.isEmpty())
            break;
        if (token.compare(kNull, Qt::CaseInsensitive) == 0)
            continue;
        const int c = SuitCol::FirstSlot + k;
        const qsizetype size = tables ? tables->encodedSize(token) : -1;
        if ((size >= 0 && size <= SuitCol::SlotBytes) ||
            (!tables && fitsCodePageBytes(token, SuitCol::SlotBytes)))
            row.setText(c, token);
        else
            row.setValue(c, suitCellValue(table, c, token.toString()));
    }
}

// The attribute values, a column each, as far as there are columns.
void putAttributes(DatasetRow &row, const TableStore &table, QStringView attribute)
{
    qsizetype at = 0;
    for (int k = 0; k < SuitCol::AttrCount; ++k) {
        const QStringView token = SplitFirstAt(attribute, at, kComma);
        if (token.isEmpty())
            break;
        // Most attributes are short plain numbers: those go in as the
        // number they read as, without a text to convert (within the
        // range of the unsigned 32-bit columns).
        const int c = SuitCol::FirstAttr + k;
        qint64 n = 0;
        if (plainDecimal(token, n))
            row.setInteger(c, n);
        else
            row.setValue(c, suitCellValue(table, c, attributeText(token, table.column(c).name)));
    }
}

// Builds the row of a suit section into `row` (of the table's columns,
// reused from suit to suit); tables: the code page's (nullptr when it has
// none), looked up once for all the suits. With onlyWithItems a section
// without UseItems builds nothing (false). On a value a column cannot hold,
// AppError names the section and key. `extra` keeps the section's other
// lines, which the row only views: it must outlive the row's append.
bool buildSuitRow(const TableStore &table, const SuitIni::Section &section, int number,
                  DatasetRow &row, QString &extra, const CodePageTables *tables,
                  bool onlyWithItems = false)
{
    const SuitEntries found(section);
    if (onlyWithItems && found.text(KeyUseItems).isEmpty())
        return false;
    row.clear();
    QString key = QStringLiteral("SuiteName");
    extra.clear();
    try {
        row.setInteger(SuitCol::Number, number);
        row.setText(SuitCol::Name, found.text(KeyName));
        key = QStringLiteral("UseItems");
        putSlotItems(row, table, found.text(KeyUseItems), tables);
        for (int k = 0; k < 4; ++k) {
            key = knownKeys()[KeyItemColor + k];
            row.setInteger(SuitCol::ItemColor + k, found.integer(KeyItemColor + k));
        }
        key = QStringLiteral("Attribute");
        putAttributes(row, table, found.text(KeyAttribute));
        row.setText(SuitCol::Skills, found.text(KeySkillPlus));
        row.setText(SuitCol::Hint, found.text(KeyHint));
        if (found.extra) {
            extra = extraLines(section);
            if (!extra.isEmpty())
                row.setText(SuitCol::Extra, extra);
        }
        if (!section.comment.isEmpty())
            row.setText(SuitCol::Comment, section.comment);
    } catch (const AppError &e) {
        throw AppError(
            QStringLiteral("套装[%1]的“%2”无法读入：%3").arg(section.name, key, e.text()));
    }
    return true;
}

}  // namespace

int insertSuitRow(TableStore &table, const QString &text, QVector<QVariant> values)
{
    if (!table.holdsRows())
        throw AppError(QStringLiteral("套装表没有打开"));
    values.resize(table.columnCount());
    for (int c = 0; c < table.columnCount(); ++c)
        values[c] = TableStore::coerce(table.column(c), values[c]);
    const qint64 id = table.nextMemoryRowId();
    if (table.keepsChanges()) {
        auto change = std::make_unique<TableChange>(table, text);
        change->addInsertedRow(id, values);
        table.recordChange(std::move(change));
    }
    TableStore::Restored put;
    put.text = text;
    put.inserted.emplace_back(id, std::move(values));
    table.restore(put);
    return table.physicalOfRowId(id);
}

int appendSuitRow(TableStore &table, const SuitIni::Section &section, int number)
{
    DatasetRow row(table);
    const auto tables = CodePageTables::forCodePage(TextFile::codePageName());
    QString extra;
    buildSuitRow(table, section, number, row, extra, tables.get());
    return insertSuitRow(table, QStringLiteral("新增记录"), row.values());
}

void appendSuitRow(Dataset &view, const SuitIni::Section &section, int number)
{
    view.checkBrowseMode();
    const int row = appendSuitRow(view.table(), section, number);
    view.gotoBookmark(view.table().bookmark(row));
}

SuitFillResult FillSuitTable(const SuitIni &ini, TableStore &table, TSuite &suite)
{
    SuitTableFill fill(ini, table, suite);
    fill.step(std::numeric_limits<int>::max());
    return fill.result();
}

SuitTableFill::SuitTableFill(const SuitIni &ini, TableStore &table, TSuite &suite) : m_table(table)
{
    const int count = ini.readInteger(QStringLiteral("SuiteItems"), QStringLiteral("Count"), 0);
    suite.Cout = count;
    suite.Save = false;
    if (table.columnCount() != SuitCol::Count)
        makeSuitTable(table);
    table.startEmpty();
    // Only the sections that exist can be suits: a huge Count costs nothing.
    std::map<int, const SuitIni::Section *> numbered;
    for (const SuitIni::Section &s : ini.sections()) {
        bool ok = false;
        const int n = s.name.toInt(&ok);
        if (ok && n >= 0 && n < count && s.name == QString::number(n))
            numbered.emplace(n, &s);
    }
    m_sections.assign(numbered.begin(), numbered.end());
    m_row = std::make_unique<DatasetRow>(table);
    m_tables = CodePageTables::forCodePage(TextFile::codePageName());
}

SuitTableFill::~SuitTableFill() = default;

bool SuitTableFill::step(int suits)
{
    try {
        for (int k = 0; k < suits && !done(); ++k) {
            const auto &[n, section] = m_sections[m_next];
            ++m_next;
            // The row is built whole before it goes in: a value a column
            // cannot hold leaves the table as it was.
            QString extra;
            if (buildSuitRow(m_table, *section, n, *m_row, extra, m_tables.get(), true)) {
                m_table.appendRow(*m_row);
                ++m_result.rows;
            }
        }
    } catch (const AppError &e) {
        m_result.complete = false;
        m_result.error = e.text();
    }
    return done();
}

// Both read the cells as views, and copy them into place: the save reads
// every slot and attribute of every suit, and a string per cell, or an append
// call per piece, would cost more than the joining.
namespace {

QString joinCells(const TableStore &table, int row, int first, int count, QStringView empty)
{
    QVarLengthArray<QChar, 1024> joined;
    QString scratch;
    for (int k = 0; k < count; ++k) {
        QStringView cell = table.cells(first + k).displayView(row, scratch);
        if (cell.isEmpty())
            cell = empty;
        joined.append(cell.data(), cell.size());
        joined.append(QChar(u','));
    }
    return QString(joined.constData(), joined.size());
}

}  // namespace

QString suitUseItemsText(const TableStore &table, int row)
{
    return joinCells(table, row, SuitCol::FirstSlot, SuitCol::SlotCount, kNull);
}

QString suitAttributeText(const TableStore &table, int row)
{
    return joinCells(table, row, SuitCol::FirstAttr, SuitCol::AttrCount, u"0");
}

QString suitUseItemsText(const Dataset &view, int shownRow)
{
    return suitUseItemsText(view.table(), view.physicalRow(shownRow));
}

QString suitAttributeText(const Dataset &view, int shownRow)
{
    return suitAttributeText(view.table(), view.physicalRow(shownRow));
}
