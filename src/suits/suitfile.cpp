#include "suitfile.h"

#include "clock.h"
#include "codepagetables.h"
#include "columnstore.h"
#include "errors.h"
#include "serverpaths.h"
#include "suittable.h"
#include "tablechange.h"
#include "tablestore.h"
#include "textfile.h"
#include "treeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

const QString kSuiteItems = QStringLiteral("SuiteItems");
const QString kCount = QStringLiteral("Count");

// A name as QString::number writes an int from 0 up: digits without a leading
// zero. Looked at in place, as every section of the file is.
bool isSuitNumber(QStringView name)
{
    qint64 n = 0;
    return plainDecimal(name, n, 10) && n <= std::numeric_limits<int>::max();
}

QString cellText(const TableStore &table, int row, int c)
{
    return table.cells(c).display(row);
}

// Refuses a value the file cannot carry, naming the suit and the column.
void requireWritable(const TableStore &table, int row, int c, const QString &value)
{
    auto where = [&] {
        return QStringLiteral("套装“%1”（编号%2）的“%3”")
            .arg(cellText(table, row, SuitCol::Name).simplified(),
                 cellText(table, row, SuitCol::Number),
                 c == SuitCol::Extra ? QStringLiteral("其他键") : table.column(c).name);
    };
    if (c != SuitCol::Extra && (value.contains(u'\r') || value.contains(u'\n')))
        throw AppError(
            where() + QStringLiteral("含有换行符，套装文件一行写不下，未保存：请删去换行后再保存"));
    try {
        TextFile::encodeCodePage(value);
    } catch (const AppError &) {
        throw AppError(where() + QStringLiteral("含有%1编码无法保存的字符，套装文件未保存")
                                     .arg(QString::fromLatin1(TextFile::codePageName())));
    }
}

// The cells of a written suit that go into the file as they are, in the order
// they are checked.
const std::vector<int> &checkedColumns()
{
    static const std::vector<int> columns = [] {
        std::vector<int> c {SuitCol::Skills};
        for (int k = 0; k < SuitCol::SlotCount; ++k)
            c.push_back(SuitCol::FirstSlot + k);
        c.insert(c.end(), {SuitCol::Name, SuitCol::Hint, SuitCol::Extra, SuitCol::Comment});
        return c;
    }();
    return columns;
}

// One encoding of all the row's cells settles the usual case; a row with a
// fault goes through them one by one, so the message names the first of them.
// A line break between the cells keeps a character from pairing up with the
// next cell's.
void requireRowWritable(const TableStore &table, int row)
{
    // Through the code page tables each cell is looked at in place; a cell
    // they cannot vouch for goes the way below, which names the fault.
    if (const auto tables = CodePageTables::forCodePage(TextFile::codePageName())) {
        QString scratch;
        bool clean = true;
        for (int c : checkedColumns()) {
            const QStringView t = table.cells(c).displayView(row, scratch);
            if ((c != SuitCol::Extra && (t.contains(u'\r') || t.contains(u'\n'))) ||
                tables->encodedSize(t) < 0) {
                clean = false;
                break;
            }
        }
        if (clean)
            return;
    }
    QString all;
    QString scratch;
    bool lineBreak = false;
    for (int c : checkedColumns()) {
        const QStringView t = table.cells(c).displayView(row, scratch);
        if (c != SuitCol::Extra && (t.contains(u'\r') || t.contains(u'\n'))) {
            lineBreak = true;
            break;
        }
        all += t;
        all += u'\n';
    }
    if (!lineBreak) {
        try {
            TextFile::encodeCodePage(all);
            return;
        } catch (const AppError &) {
        }
    }
    for (int c : checkedColumns())
        requireWritable(table, row, c, cellText(table, row, c));
}

// The folder of the backups and save reports: the server root's, or beside
// the suit file when there is no root.
QString suitBackDir(const QString &serverRoot, const QString &suitFile)
{
    if (serverRoot.isEmpty())
        return QDir(QFileInfo(suitFile).absolutePath()).filePath(QStringLiteral("SuitBack"));
    return ServerPaths::join(serverRoot, QStringLiteral("\\Mir200\\Envir\\SuitBack"));
}

bool sameFile(const QString &a, const QString &b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

}  // namespace

QString SuitBackupFolder(const QString &serverRoot, const QString &suitFile)
{
    return suitBackDir(serverRoot, suitFile);
}

QString BackupSuitFile(const QString &serverRoot, const QString &source, const QString &consequence)
{
    const QString backDir = suitBackDir(serverRoot, source);
    const QString logDir = QDir(backDir).filePath(QStringLiteral("log"));
    // Made through a link, the folders (and the copy) would land outside the tree.
    TreeGuard guard(serverRoot);
    guard.require(logDir);
    if (!QDir().mkpath(logDir))
        throw AppError(QStringLiteral("无法创建文件夹 %1，%2")
                           .arg(QDir::toNativeSeparators(logDir), consequence));
    const QString base = QStringLiteral("套装备份_") + suitTimeStamp(Clock::now());
    const QString tail = sameFile(source, defaultSuitFile(serverRoot))
                             ? QStringLiteral(".txt")
                             : u'_' + QFileInfo(source).fileName();
    for (int n = 1; n < 1000; ++n) {
        const QString name = (n == 1 ? base : base + QStringLiteral("_%1").arg(n)) + tail;
        const QString target = QDir(backDir).filePath(name);
        if (QFileInfo::exists(target))
            continue;
        guard.require(target);
        QFile file(source);
        // copy() never replaces an existing file.
        if (file.copy(target))
            return QDir::toNativeSeparators(target);
        if (!QFileInfo::exists(target))
            throw AppError(
                QStringLiteral("备份套装文件失败：%1（%2），%3")
                    .arg(QDir::toNativeSeparators(target), file.errorString(), consequence));
    }
    throw AppError(QStringLiteral("同一秒内的套装备份过多，") + consequence);
}

namespace {

QString writeReport(const QString &serverRoot, const QString &suitFile, const QStringList &report)
{
    // Without a server root the report goes beside the suit file rather than
    // into the root of the drive.
    const QString dir = QDir(suitBackDir(serverRoot, suitFile)).filePath(QStringLiteral("log"));
    TreeGuard guard(serverRoot);
    guard.require(dir);
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(dir)));
    const QString file = QDir(dir).filePath(QStringLiteral("Error_") + suitTimeStamp(Clock::now()) +
                                            QStringLiteral(".txt"));
    guard.require(file);
    TextFile::writeCodePageLines(file, report, true);
    return QDir::toNativeSeparators(file);
}

}  // namespace

QString suitTimeStamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy年MM月dd日HH时mm分ss秒"));
}

QString defaultSuitFile(const QString &serverRoot)
{
    if (serverRoot.isEmpty())
        return QString();
    return ServerPaths::suiteList(serverRoot);
}

QString ChooseSuitFile(const QString &customEntry, const QString &serverRoot, bool &found)
{
    const QString tried =
        customEntry.isEmpty() ? defaultSuitFile(serverRoot) : ServerPaths::suiteList(customEntry);
    if (!tried.isEmpty() && QFileInfo(tried).isFile()) {
        found = true;
        return tried;
    }
    if (!customEntry.isEmpty() && QFileInfo(customEntry).isFile()) {
        found = true;
        return customEntry;
    }
    found = false;
    return customEntry;
}

QString LoadSuitFile(SuitIni &ini, const QString &customEntry, const QString &serverRoot,
                     bool &found)
{
    ini.clear();
    const QString path = ChooseSuitFile(customEntry, serverRoot, found);
    if (found)
        ini = SuitIni::readFile(path);
    return path;
}

SuitFileRead ReadDefaultSuitFile(const QString &serverRoot)
{
    SuitFileRead read;
    read.file = defaultSuitFile(serverRoot);
    read.exists = !read.file.isEmpty() && QFileInfo(read.file).isFile();
    if (!read.exists)
        return read;
    try {
        read.ini = SuitIni::readFile(read.file);
    } catch (const AppError &e) {
        read.error = e.text();
    }
    return read;
}

SuitListCheck CheckSuitList(const SuitIni &ini, const QString &path)
{
    SuitListCheck check;
    const SuitIni::Section *head = ini.section(kSuiteItems);
    const int count = ini.readInteger(kSuiteItems, kCount, 0);
    bool numbered = false;
    for (const SuitIni::Section &s : ini.sections()) {
        if (!isSuitNumber(s.name))
            continue;
        numbered = true;
        if (s.name.toInt() >= count)
            check.unread << s.name;
    }
    const QString file = QDir::toNativeSeparators(path);
    if (!head && !numbered) {
        // An empty file holds nothing a save could lose.
        if (!ini.hasText())
            return check;
        check.suitList = false;
        check.warning =
            QStringLiteral("%1 不是套装文件：没有[SuiteItems]节，也没有编号的套装节（按%2读取）。"
                           "保存会用套装数据替换它的全部内容（原文件先备份到SuitBack）。")
                .arg(file, ini.encodingText());
        return check;
    }
    if (check.unread.isEmpty())
        return check;
    std::sort(check.unread.begin(), check.unread.end(),
              [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    const SuitIni::Entry *countEntry = head ? head->find(kCount) : nullptr;
    int parsed = 0;
    QString why;
    if (!head)
        why = QStringLiteral("没有[SuiteItems]节，Count读作0");
    else if (!countEntry)
        why = QStringLiteral("[SuiteItems]节没有Count，读作0");
    else if (!parseIniInteger(countEntry->value, parsed))
        why = QStringLiteral("Count的值“%1”不是整数，读作0").arg(countEntry->value);
    else if (count <= 0)
        why = QStringLiteral("Count=%1，不读任何套装节").arg(count);
    else
        why = QStringLiteral("Count=%1，只读编号0到%2的节").arg(count).arg(count - 1);
    QStringList names;
    for (qsizetype k = 0; k < std::min<qsizetype>(check.unread.size(), 5); ++k)
        names << u'[' + check.unread[k] + u']';
    check.warning =
        QStringLiteral("套装文件 %1 有%2个编号的套装节没有读入（%3）：%4%5；文件按%6读取。"
                       "保存会丢掉这些节。")
            .arg(file, QString::number(check.unread.size()), why, names.join(u'、'),
                 check.unread.size() > names.size() ? QStringLiteral("等") : QString(),
                 ini.encodingText());
    return check;
}

namespace {

// The new suit list, built whole from the table before anything is written,
// so that a value the file cannot carry stops the save before the backup.
// Suits are numbered 0, 1, ... in stored order; a suit without slots or data,
// or with the slots of an earlier one, is left out and reported. The colours
// and flags repeat from suit to suit: `m_shortNumbers` keeps one string each.
//
// Whether every value can be written is settled by encoding the whole list
// once (encode): only when that fails are the suits looked at one by one, to
// name the first suit and column that cannot go into the file.
class SuitListBuilder {
public:
    SuitListBuilder(const TableStore &table, const SuitIni &old, QStringList &report)
        : m_table(table), m_old(old), m_report(report)
    {
    }

    SuitIni build()
    {
        m_out.reserveSections(m_table.rowCount() + m_old.sections().size());
        keepHead();
        m_seen.reserve(m_table.rowCount());
        for (int r = 0; r < m_table.rowCount(); ++r)
            addSuit(r);
        m_out.writeInteger(kSuiteItems, kCount, int(m_numbers.size()));
        keepUnknownSections();
        return std::move(m_out);
    }

    // The stored row of each written suit and its new number.
    const QList<std::pair<int, int>> &numbers() const { return m_numbers; }

    // The list's bytes. Throws AppError naming the first suit (in stored
    // order) with a value the file cannot carry, or, for a fault outside the
    // suits (a section kept as it was), what the encoding said.
    QByteArray encode(const SuitIni &list) const
    {
        if (m_leftOutFaulty)
            requireWritableSuits();
        try {
            return list.toBytes();
        } catch (const AppError &) {
            requireWritableSuits();
            throw;
        }
    }

private:
    // [SuiteItems] with its comment and every line but Count, which the build sets.
    void keepHead()
    {
        m_out.writeInteger(kSuiteItems, kCount, m_table.rowCount());
        const SuitIni::Section *old = m_old.section(kSuiteItems);
        if (!old)
            return;
        SuitIni::Section &head = m_out.ensureSection(kSuiteItems);
        head.comment = old->comment;
        for (const SuitIni::Entry &e : old->entries)
            if (e.kind == SuitIni::Entry::Comment ||
                e.key.compare(kCount, Qt::CaseInsensitive) != 0)
                head.entries.append(e);
    }

    void addSuit(int r)
    {
        static const QString noSlots = QStringLiteral("NULL,").repeated(SuitCol::SlotCount);
        static const QString noAttributes = QStringLiteral("0,").repeated(SuitCol::AttrCount);
        const QString useItems = suitUseItemsText(m_table, r);
        const QString attribute = suitAttributeText(m_table, r);
        const QString skills = text(r, SuitCol::Skills);
        const bool noSlot = useItems.compare(noSlots, Qt::CaseInsensitive) == 0;
        const bool noData = attribute == noAttributes && skills.isEmpty();
        if (noSlot || noData || m_seen.contains(useItems)) {
            // Even a suit left out must not hold what the file cannot carry;
            // it is not in the list, so its encoding cannot tell.
            m_leftOut.push_back(r);
            m_leftOutFaulty = m_leftOutFaulty || !writable(skills);
            if (noSlot || noData)
                m_report << QStringLiteral("编号:%1   未填写任何数据").arg(r);
            else
                m_report
                    << QStringLiteral("编号:%1   数据重复  数据内容为：%2").arg(r).arg(useItems);
            return;
        }
        m_seen.insert(useItems);
        const int number = int(m_numbers.size());
        appendSection(r, number, useItems, attribute, skills);
        m_numbers.append({r, number});
    }

    void appendSection(int r, int number, const QString &useItems, const QString &attribute,
                       const QString &skills)
    {
        static const QString kSuiteName = QStringLiteral("SuiteName"),
                             kItemColor = QStringLiteral("ItemColor"),
                             kAbilColor = QStringLiteral("AbilColor"),
                             kClientShow = QStringLiteral("ClientShow"),
                             kCalcByPercent = QStringLiteral("CalcByPercent"),
                             kHint = QStringLiteral("Hint"), kUseItems = QStringLiteral("UseItems"),
                             kAttribute = QStringLiteral("Attribute"),
                             kSkillPlus = QStringLiteral("SkillPlus");
        // The section is new (the suits so far are 0 … number-1), so every key
        // is appended in this order, as writing them one by one would.
        SuitIni::Section &section = m_out.ensureSection(QString::number(number));
        section.comment = text(r, SuitCol::Comment);
        const QString extra = text(r, SuitCol::Extra);
        section.entries.reserve(9 + (extra.isEmpty() ? 0 : extra.count(u'\n') + 1));
        auto put = [&section](const QString &key, const QString &value) {
            section.entries.append(SuitIni::Entry {SuitIni::Entry::Value, key, value});
        };
        put(kSuiteName, text(r, SuitCol::Name));
        put(kItemColor, shortNumber(r, SuitCol::ItemColor));
        put(kAbilColor, shortNumber(r, SuitCol::AbilColor));
        put(kClientShow, shortNumber(r, SuitCol::ClientShow));
        put(kCalcByPercent, shortNumber(r, SuitCol::CalcByPercent));
        put(kHint, text(r, SuitCol::Hint));
        put(kUseItems, useItems);
        put(kAttribute, attribute);
        put(kSkillPlus, skills);
        if (!extra.isEmpty())
            for (const QString &line : extra.split(u'\n', Qt::SkipEmptyParts))
                section.entries.append(SuitIni::Entry::fromLine(line));
    }

    QString text(int r, int c) const { return m_table.cells(c).display(r); }

    QString shortNumber(int r, int c)
    {
        return m_shortNumbers.text(m_table.cells(c).displayView(r, m_scratch));
    }

    static bool writable(const QString &skills)
    {
        if (skills.contains(u'\r') || skills.contains(u'\n'))
            return false;
        try {
            TextFile::encodeCodePage(skills);
            return true;
        } catch (const AppError &) {
            return false;
        }
    }

    // Walks the suits in stored order and throws for the first one the file
    // cannot carry: the whole of a written one, the skills of one left out.
    void requireWritableSuits() const
    {
        auto leftOut = m_leftOut.begin();
        auto written = m_numbers.begin();
        while (leftOut != m_leftOut.end() || written != m_numbers.end()) {
            if (written == m_numbers.end() ||
                (leftOut != m_leftOut.end() && *leftOut < written->first)) {
                requireWritable(m_table, *leftOut, SuitCol::Skills,
                                text(*leftOut, SuitCol::Skills));
                ++leftOut;
            } else {
                requireRowWritable(m_table, written->first);
                ++written;
            }
        }
    }

    // Sections the editor does not know follow the suits; numbered ones at or
    // above the old Count were never suits the server read and would collide
    // with the new numbering.
    void keepUnknownSections()
    {
        for (const SuitIni::Section &s : m_old.sections()) {
            if (s.name.compare(kSuiteItems, Qt::CaseInsensitive) == 0 || isSuitNumber(s.name))
                continue;
            SuitIni::Section &kept = m_out.ensureSection(s.name);
            kept.comment = s.comment;
            kept.entries += s.entries;
        }
    }

    const TableStore &m_table;
    const SuitIni &m_old;
    QStringList &m_report;
    SuitIni m_out;
    QSet<QString> m_seen;
    QList<std::pair<int, int>> m_numbers;
    std::vector<int> m_leftOut;  // stored rows, ascending
    bool m_leftOutFaulty = false;
    SuitShortNumbers m_shortNumbers;
    QString m_scratch;
};

QString saveTarget(const QString &serverRoot, const QString &currentPath)
{
    const QString target = currentPath.isEmpty() ? defaultSuitFile(serverRoot) : currentPath;
    if (target.isEmpty())
        throw AppError(QStringLiteral("没有设置服务器目录，也没有自定义套装文件，无处保存"));
    return target;
}

// The old file goes into SuitBack first, then the new bytes replace it at once.
// Nothing is written (the backup neither) when the file leads out of the tree.
QString replaceSuitFile(const QString &serverRoot, const QString &target, const QByteArray &bytes)
{
    TreeGuard::require(serverRoot, target);
    QString backup;
    if (QFileInfo(target).isFile())
        backup = BackupSuitFile(serverRoot, target, QStringLiteral("套装文件未保存"));
    TextFile::writeBytes(target, bytes);
    return backup;
}

// A suit whose number changes gets it in its stored row: the table lives in
// memory only, and the file now numbers the suits so.
void renumberWritten(TableStore &table, const QList<std::pair<int, int>> &numbers)
{
    const DatasetColumn &numberColumn = table.column(SuitCol::Number);
    const ColumnStore &stored = table.cells(SuitCol::Number);
    TableStore::Write write(table, QStringLiteral("保存套装"));
    for (const auto &[row, number] : numbers)
        if (stored.get(row).toInt() != number)
            write.set(row, SuitCol::Number, TableStore::coerce(numberColumn, number));
    write.commit();
}

// The report of the suits left out, beside the backups; a failure to write it
// is said, not thrown: the suit file is saved by then.
void writeSaveReport(const QString &serverRoot, SuitSaveResult &result)
{
    if (result.report.isEmpty())
        return;
    try {
        result.reportFile = writeReport(serverRoot, result.file, result.report);
    } catch (const AppError &e) {
        result.reportError = e.text();
    }
}

}  // namespace

SuitSaveResult SaveSuits(TableStore &table, SuitIni &ini, TSuite &suite, const QString &serverRoot,
                         QString &currentPath)
{
    const QString target = saveTarget(serverRoot, currentPath);
    if (!table.holdsRows())
        throw AppError(QStringLiteral("套装数据未加载，没有可保存的内容"));
    SuitSaveResult result;
    SuitListBuilder builder(table, ini, result.report);
    SuitIni list = builder.build();
    const QByteArray bytes = builder.encode(list);
    result.backupFile = replaceSuitFile(serverRoot, target, bytes);

    currentPath = target;
    ini = std::move(list);
    result.file = target;
    result.written = int(builder.numbers().size());
    if (!builder.numbers().isEmpty())
        result.lastWritten = builder.numbers().last().first;
    renumberWritten(table, builder.numbers());
    suite.Save = false;
    writeSaveReport(serverRoot, result);
    return result;
}

void startEmptySuitTable(TableStore &table, const SuitIni &ini, TSuite &suite)
{
    if (table.columnCount() != SuitCol::Count)
        makeSuitTable(table);
    table.startEmpty();
    suite.Cout = ini.readInteger(kSuiteItems, kCount, 0);
    suite.Save = false;
}

SuitImportResult ImportSuits(const QString &file, TableStore &table, const TSuite &suite)
{
    if (!table.holdsRows())
        throw AppError(QStringLiteral("套装数据未加载，无法导入"));
    SuitIni source = SuitIni::readFile(file);
    source.eraseSection(kSuiteItems);
    SuitImportResult result;
    int counter = suite.Cout;
    // The suits it adds are one step on the table's undo stack.
    ChangeGroup group(table, QStringLiteral("导入套装"));
    try {
        for (const SuitIni::Section &s : source.sections()) {
            if (s.value(QStringLiteral("UseItems")).isEmpty())
                continue;
            appendSuitRow(table, s, counter++);
            ++result.rows;
        }
    } catch (const AppError &e) {
        result.error = e.text();
    }
    return result;
}
