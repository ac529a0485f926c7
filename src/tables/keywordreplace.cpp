#include "keywordreplace.h"

#include "backup.h"
#include "errors.h"
#include "gamedatabase.h"
#include "serverpaths.h"
#include "sqltext.h"
#include "tablechange.h"
#include "tablestore.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace {

bool blank(const QString &line)
{
    for (QChar ch : line)
        if (ch.unicode() > 32)
            return false;
    return true;
}

struct Change {
    int physical;
    QString oldName;
    QString newName;
};

// The drop-rate files that followed their monsters' new names: an undo takes
// each back to the old name, a redo along again, where the name it goes to is
// free and the file is still where the run left it.
class DropFileMoves final : public ChangeStep {
public:
    void add(const QString &from, const QString &to) { m_moves.push_back({from, to}); }
    bool isEmpty() const { return m_moves.empty(); }
    void undo(QStringList &notes) override
    {
        for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it)
            move(it->second, it->first, notes);
    }
    void redo(QStringList &notes) override
    {
        for (const auto &[from, to] : m_moves)
            move(from, to, notes);
    }

private:
    static void move(const QString &from, const QString &to, QStringList &notes)
    {
        if (!QFileInfo(from).isFile() || QFileInfo::exists(to) || !QFile::rename(from, to))
            notes << QStringLiteral("爆率文件未能改名：%1 → %2")
                         .arg(QFileInfo(from).fileName(), QFileInfo(to).fileName());
    }
    std::vector<std::pair<QString, QString>> m_moves;
};

// The plan as a change of the names for the operator to see, with the
// drop-rate files that would follow; true when it is to be written.
bool confirmPlan(TableStore &table, int nameCol, const std::vector<Change> &planned,
                 bool moveDropFiles, const QString &serverRoot, const ConfirmChange &confirm)
{
    TableChange plan(table, QStringLiteral("关键字替换"));
    const DatasetColumn &col = table.column(nameCol);
    QStringList files;
    for (const Change &c : planned) {
        plan.addCell(table.rowId(c.physical), nameCol, table.value(c.physical, nameCol),
                     TableStore::coerce(col, c.newName));
        if (!moveDropFiles)
            continue;
        const QString from = ServerPaths::dropRateFile(serverRoot, c.oldName);
        const QString to = ServerPaths::dropRateFile(serverRoot, c.newName);
        if (from != to && QFileInfo(from).isFile())
            files << QFileInfo(from).fileName() + QStringLiteral(" → ") + QFileInfo(to).fileName() +
                         (QFileInfo::exists(to) ? QStringLiteral("（新文件名已存在，不改名）")
                                                : QString());
    }
    plan.seal();
    QStringList notes;
    if (!files.isEmpty()) {
        constexpr int kListed = 20;
        notes << QStringLiteral("爆率文件随之改名 %1 个：").arg(files.size()) +
                     files.mid(0, kListed).join(QStringLiteral("；")) +
                     (files.size() > kListed ? QStringLiteral("……") : QString());
    }
    return confirm(plan, notes);
}

// The plan: every row whose name changes, in row order. The preview shows it
// and the writes take it as it stands.
std::vector<Change> planRenames(const TableStore &table, const std::vector<int> &rows, int nameCol,
                                const KeywordMatcher &matcher)
{
    std::vector<Change> planned;
    for (int physical : rows) {
        const QVariant stored = table.value(physical, nameCol);
        const QString name = stored.isNull() ? QString() : stored.toString();
        const QString renamed = matcher.apply(name);
        if (renamed != name)
            planned.push_back({physical, name, renamed});
    }
    return planned;
}

// Writes the planned names inside the caller's transaction, into `done` as
// they succeed; the error that stopped them (the rows before it stay
// renamed), empty when every row was written. A row is renamed only while it
// holds the name the plan read: one another program changed since is not
// overwritten.
QString writeRenames(GameDatabase &db, const TableStore &table, int nameCol,
                     const std::vector<Change> &planned, std::vector<Change> &done)
{
    auto st = db.prepare(
        QStringLiteral("UPDATE %1 SET %2=?1 WHERE rowid=?2 AND %2 IS ?3")
            .arg(quoteIdentifier(table.tableName()), quoteIdentifier(table.column(nameCol).name)));
    for (const Change &c : planned) {
        try {
            st->bindText(1, c.newName);
            st->bindInt64(2, table.rowId(c.physical));
            st->bindText(3, c.oldName);
            st->execute();
            st->reset();
            if (db.changes() != 1)
                throw AppError(QStringLiteral("“%1”已被其他程序修改或删除").arg(c.oldName));
        } catch (const AppError &e) {
            return e.text();
        }
        done.push_back(c);
    }
    return QString();
}

// The drop-rate files follow their monsters' new names, as one more step of
// the replace's undo.
void moveDropRateFiles(const QString &serverRoot, const std::vector<Change> &done,
                       KeywordReplaceResult &result, ChangeGroup &group)
{
    auto moves = std::make_unique<DropFileMoves>();
    for (const Change &c : done) {
        const QString from = ServerPaths::dropRateFile(serverRoot, c.oldName);
        const QString to = ServerPaths::dropRateFile(serverRoot, c.newName);
        if (from == to || !QFileInfo(from).isFile())
            continue;  // a monster without a drop-rate file changes its name only
        const QString label =
            QFileInfo(from).fileName() + QStringLiteral(" → ") + QFileInfo(to).fileName();
        if (QFileInfo::exists(to) || !QFile::rename(from, to)) {
            result.notMoved << label;
        } else {
            result.moved << label;
            moves->add(from, to);
        }
    }
    if (group.change() && !moves->isEmpty())
        group.change()->addStep(std::move(moves));
}

}  // namespace

QStringList removeBlankLines(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!blank(l))
            out << l;
    return out;
}

QString keywordListsRefusal(const QStringList &keywords, const QStringList &replacements)
{
    if (keywords.isEmpty() || replacements.isEmpty())
        return QStringLiteral("替换的数据为空！");
    if (keywords.size() != replacements.size())
        return QStringLiteral("替换的数据数量不相等！");
    return QString();
}

QList<KeywordPair> keywordPairs(const QStringList &keywords, const QStringList &replacements)
{
    QList<KeywordPair> pairs;
    const qsizetype n = qMin(keywords.size(), replacements.size());
    for (qsizetype i = 0; i < n; ++i)
        pairs.append({keywords[i], replacements[i]});
    return pairs;
}

QString replaceKeywords(const QString &name, const QList<KeywordPair> &pairs, bool *matched)
{
    return KeywordMatcher(pairs).apply(name, matched);
}

KeywordMatcher::KeywordMatcher(const QList<KeywordPair> &pairs) : m_pairs(pairs)
{
    m_upper.reserve(pairs.size());
    for (const KeywordPair &p : pairs) {
        m_upper.append(p.keyword.toUpper());
        if (!p.keyword.isEmpty() && !m_upper.last().isEmpty())
            m_firstUnits.set(m_upper.last().front().unicode());
    }
}

QString KeywordMatcher::apply(const QString &name, bool *matched) const
{
    if (matched)
        *matched = false;
    const QString upper = name.toUpper();
    // A keyword can only be found where its first character is: most names hold
    // none of them and are done after one look at each of their characters.
    bool candidate = false;
    for (QChar ch : upper)
        if (m_firstUnits.test(ch.unicode())) {
            candidate = true;
            break;
        }
    if (!candidate)
        return name;
    for (qsizetype i = 0; i < m_pairs.size(); ++i) {
        const KeywordPair &p = m_pairs[i];
        if (p.keyword.isEmpty() || !upper.contains(m_upper[i]))
            continue;
        if (matched)
            *matched = true;
        QString result = name;
        result.replace(p.keyword, p.replacement, Qt::CaseSensitive);
        return result;
    }
    return name;
}

KeywordReplaceResult KeywordReplace(TableStore &table, const std::vector<int> &rows,
                                    const QList<KeywordPair> &pairs, bool moveDropFiles,
                                    const QString &serverRoot, const ConfirmChange &confirm)
{
    KeywordReplaceResult result;
    GameDatabase *db = table.database();
    if (!db || !table.holdsRows() || table.tableName().isEmpty())
        throw AppError(QStringLiteral("关键字替换失败：数据表未打开"));
    // Never over part of the table: the caller waits for rows still read in the background.
    if (table.loading())
        throw AppError(QStringLiteral("关键字替换失败：数据表尚未读完"));
    const int nameCol = table.columnIndex(QStringLiteral("Name"));
    if (nameCol < 0)
        throw AppError(QStringLiteral("关键字替换失败：数据表没有Name字段"));
    for (int p : rows)
        if (p < 0 || p >= table.rowCount())
            throw AppError(QStringLiteral("关键字替换失败：没有第 %1 条记录").arg(p + 1));
    RefuseReadOnly(db);
    const KeywordMatcher matcher(pairs);

    std::vector<Change> done;  // committed renames, in row order
    QString failure;
    // One step on the table's undo stack: the names and the files that followed them.
    ChangeGroup group(table, QStringLiteral("关键字替换"));
    {
        const std::vector<Change> planned = planRenames(table, rows, nameCol, matcher);
        if (confirm && !confirmPlan(table, nameCol, planned, moveDropFiles, serverRoot, confirm)) {
            result.cancelled = true;
            return result;
        }
        // The copy is checked while the names are written; see the commit below.
        CheckedBackup backup(db, serverRoot, BackupKeyword);
        TableStore::Write write(table, QStringLiteral("关键字替换"));
        failure = writeRenames(*db, table, nameCol, planned, done);
        const DatasetColumn &col = table.column(nameCol);
        for (const Change &c : done)
            write.set(c.physical, nameCol, TableStore::coerce(col, c.newName));
        // Nothing is committed, no name in the table changes and no file moves
        // before the copy has passed its check; a copy that fails it rolls
        // everything back, so the replace has not run at all.
        result.backup = backup.wait();
        write.commit();
    }
    result.renamed = int(done.size());
    if (moveDropFiles)
        moveDropRateFiles(serverRoot, done, result, group);
    if (!failure.isEmpty())
        throw AppError(QStringLiteral("关键字替换中止，之前的行已替换：") + failure);
    return result;
}

KeywordReplaceResult RepItem(TableStore &items, const std::vector<int> &rows,
                             const QList<KeywordPair> &pairs, const QString &serverRoot,
                             const ConfirmChange &confirm)
{
    return KeywordReplace(items, rows, pairs, false, serverRoot, confirm);
}

KeywordReplaceResult RepMon(TableStore &monsters, const std::vector<int> &rows,
                            const QList<KeywordPair> &pairs, const QString &serverRoot,
                            bool moveDropFiles, const ConfirmChange &confirm)
{
    return KeywordReplace(monsters, rows, pairs, moveDropFiles, serverRoot, confirm);
}
