#include "suittable.h"

#include "dataset.h"
#include "errors.h"
#include "helpers.h"
#include "textfile.h"

#include <QStringEncoder>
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

// Up to nine ASCII digits without a leading zero: a text that reads as its
// number and is shown as that number again, so storing the number instead is
// the same in value and in any message.
bool plainDecimal(QStringView text, qint64 &out)
{
    if (text.isEmpty() || text.size() > 9 || (text.size() > 1 && text[0] == u'0'))
        return false;
    qint64 v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    out = v;
    return true;
}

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
    cols << extra;
    return cols;
}

void makeSuitTable(Dataset &table)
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
    thread_local SlotEncoder slot;
    const QByteArray name = TextFile::codePageName();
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

bool hasSurrogate(const QString &text)
{
    for (const QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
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

void setSuitValue(Dataset &table, int c, const QVariant &v)
{
    if (isSuitSlotColumn(c) && v.isValid() && !v.isNull()) {
        table.setValue(c, cutToCodePageBytes(v.toString(), SuitCol::SlotBytes));
        return;
    }
    if (isSuitU32Column(c) && v.isValid() && !v.isNull()) {
        const QString name = table.column(c).name;
        qint64 x = 0;
        if (isIntegralVariant(v)) {
            x = v.toLongLong();
        } else {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) {
                table.setValue(c, QVariant());
                return;
            }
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
        table.setValue(c, x);
        return;
    }
    table.setValue(c, v);
}

void readSuitSection(const SuitIni::Section &section, TSuite &b)
{
    auto integer = [&](const QString &key) {
        int v = 215;
        const SuitIni::Entry *e = section.find(key);
        if (!e || !parseIniInteger(e->value, v))
            v = 215;
        return v;
    };
    b.SuiteName = section.value(QStringLiteral("SuiteName"));
    b.ItemColor = integer(QStringLiteral("ItemColor"));
    b.AbilColor = integer(QStringLiteral("AbilColor"));
    b.ClientShow = integer(QStringLiteral("ClientShow"));
    b.CalcByPercent = integer(QStringLiteral("CalcByPercent"));
    b.Hint = section.value(QStringLiteral("Hint"));
    b.UseItems = section.value(QStringLiteral("UseItems"));
    b.Attribute = section.value(QStringLiteral("Attribute"));
    b.SkillPlus = section.value(QStringLiteral("SkillPlus"));
}

void appendSuitRow(Dataset &table, const SuitIni::Section &section, int number)
{
    TSuite b;
    readSuitSection(section, b);
    QString key = QStringLiteral("SuiteName");
    table.append();
    try {
        table.setValue(SuitCol::Number, number);
        table.setValue(SuitCol::Name, b.SuiteName);
        key = QStringLiteral("UseItems");
        qsizetype at = 0;
        for (int k = 0; k < SuitCol::SlotCount; ++k) {
            const QStringView token = SplitFirstAt(b.UseItems, at, kComma);
            if (token.isEmpty())
                break;
            if (token.compare(kNull, Qt::CaseInsensitive) != 0)
                setSuitValue(table, SuitCol::FirstSlot + k, token.toString());
        }
        const std::pair<QString, qint32> colours[4] = {
            {QStringLiteral("ItemColor"), b.ItemColor},
            {QStringLiteral("AbilColor"), b.AbilColor},
            {QStringLiteral("ClientShow"), b.ClientShow},
            {QStringLiteral("CalcByPercent"), b.CalcByPercent}};
        for (int k = 0; k < 4; ++k) {
            key = colours[k].first;
            table.setValue(SuitCol::ItemColor + k, colours[k].second);
        }
        key = QStringLiteral("Attribute");
        at = 0;
        for (int k = 0; k < SuitCol::AttrCount; ++k) {
            const QStringView token = SplitFirstAt(b.Attribute, at, kComma);
            if (token.isEmpty())
                break;
            // Most attributes are short plain numbers: those go in as the
            // number they read as, without a text to convert.
            qint64 n = 0;
            if (plainDecimal(token, n))
                setSuitValue(table, SuitCol::FirstAttr + k, n);
            else
                setSuitValue(table, SuitCol::FirstAttr + k, token.toString());
        }
        table.setValue(SuitCol::Skills, b.SkillPlus);
        table.setValue(SuitCol::Hint, b.Hint);
        const QString extra = extraLines(section);
        if (!extra.isEmpty())
            table.setValue(SuitCol::Extra, extra);
        table.post();
    } catch (const AppError &e) {
        table.cancel();
        throw AppError(
            QStringLiteral("套装[%1]的“%2”无法读入：%3").arg(section.name, key, e.text()));
    }
}

SuitFillResult FillSuitTable(const SuitIni &ini, Dataset &table, TSuite &suite)
{
    SuitFillResult result;
    table.clearFilter();
    const int count = ini.readInteger(QStringLiteral("SuiteItems"), QStringLiteral("Count"), 0);
    suite.Cout = count;
    suite.Save = false;
    if (table.columnCount() != SuitCol::Count)
        makeSuitTable(table);
    table.open();
    // Only the sections that exist can be suits: a huge Count costs nothing.
    std::map<int, const SuitIni::Section *> numbered;
    for (const SuitIni::Section &s : ini.sections()) {
        bool ok = false;
        const int n = s.name.toInt(&ok);
        if (ok && n >= 0 && n < count && s.name == QString::number(n))
            numbered.emplace(n, &s);
    }
    table.disableControls();
    try {
        for (const auto &[n, section] : numbered) {
            if (section->value(QStringLiteral("UseItems")).isEmpty())
                continue;
            appendSuitRow(table, *section, n);
            ++result.rows;
        }
    } catch (const AppError &e) {
        result.complete = false;
        result.error = e.text();
    }
    table.first();
    table.enableControls();
    return result;
}

// Both read the cells as views: the save reads every slot and attribute of
// every suit, and a string per cell would cost more than the joining.
QString suitUseItemsText(const Dataset &table, int row)
{
    QString s;
    s.reserve(SuitCol::SlotCount * 8);
    QString scratch;
    for (int k = 0; k < SuitCol::SlotCount; ++k) {
        const QStringView t = table.textViewAt(row, SuitCol::FirstSlot + k, scratch);
        if (t.isEmpty())
            s += kNull;
        else
            s += t;
        s += u',';
    }
    return s;
}

QString suitAttributeText(const Dataset &table, int row)
{
    QString s;
    s.reserve(SuitCol::AttrCount * 3);
    QString scratch;
    for (int k = 0; k < SuitCol::AttrCount; ++k) {
        const QStringView t = table.textViewAt(row, SuitCol::FirstAttr + k, scratch);
        if (t.isEmpty())
            s += u'0';
        else
            s += t;
        s += u',';
    }
    return s;
}
