// Keyword replace and batch fill over the item table, each against the same
// UPDATEs in one transaction through the sqlite3 tool; before the replace the
// sqlite3 side copies the database with ".backup" in the same script, as a
// careful operator does before changing many rows by hand.
#include "benchcontext.h"

#include "batchfill.h"
#include "dataset.h"
#include "errors.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "keywordreplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

QString sqlText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) +
           QLatin1Char('\'');
}

// A copy of the database that each run starts from, opened in a data module
// with the item view filled, as in the window.
struct WorkCopy {
    QString base;
    QString root;  // a server root holding the copy, so the backup has its folder
    QString work;
    std::unique_ptr<GameData> dm;

    WorkCopy(BenchContext &ctx, const QString &name)
    {
        base = ctx.database;
        root = ctx.scratch(name);
        const QString dbFolder = root + QStringLiteral("/Mud2/DB");
        if (!QDir().mkpath(dbFolder))
            throw AppError(QStringLiteral("cannot create %1").arg(dbFolder));
        work = dbFolder + QStringLiteral("/DataTable_HeroDB.db");
    }
    void prepareKorvel()
    {
        dm.reset();
        QDir(root + QStringLiteral("/Mud2/DB/Back")).removeRecursively();
        copyFile(base, work);
        dm = std::make_unique<GameData>();
        dm->openDatabase(work);
        dm->UniStdItems.open();
    }
    void prepareBaseline()
    {
        dm.reset();
        copyFile(base, work);
    }
};

// backup: where the script copies the database first (empty: no copy).
void writeScript(const QString &path, const QStringList &statements, const QString &backup = {})
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("cannot write %1").arg(path));
    QTextStream s(&out);
    if (!backup.isEmpty()) {
        // The shell's dot-command quoting has no escape inside single quotes.
        if (backup.contains(u'\''))
            throw AppError(QStringLiteral("the backup path holds a quote: %1").arg(backup));
        s << ".backup '" << backup << "'\n";
    }
    s << "BEGIN IMMEDIATE;\n";
    for (const QString &st : statements)
        s << st << '\n';
    s << "COMMIT;\n";
}

}  // namespace

BenchOperation replaceOperation(BenchContext &ctx)
{
    struct State {
        std::unique_ptr<WorkCopy> copy;
        QString script;
        QString backup;  // the sqlite3 side's copy
        QList<KeywordPair> pairs;
        int updates = 0;
        KeywordReplaceResult last;
    };
    auto st = std::make_shared<State>();
    st->copy = std::make_unique<WorkCopy>(ctx, QStringLiteral("replace-root"));
    st->script = ctx.scratch(QStringLiteral("replace.sql"));
    st->backup = ctx.scratch(QStringLiteral("replace-backup.db"));
    {
        // Ten keywords taken from the names themselves (two characters of the
        // names of rows spread over the table), so each pair finds its rows.
        Dataset &items = ctx.filled().UniStdItems;
        const int name = items.columnIndex(QStringLiteral("Name"));
        const int n = items.recordCount();
        for (int i = 0; st->pairs.size() < 10 && i < 10 * 50; ++i) {
            const QString text = items.textAt(int(qint64(n) * i / 500), name);
            if (text.size() < 2)
                continue;
            const QString keyword = text.left(2);
            bool taken = false;
            for (const KeywordPair &p : st->pairs)
                taken = taken || p.keyword == keyword;
            if (!taken)
                st->pairs.append({keyword, keyword + QStringLiteral("改")});
        }
        QStringList statements;
        for (int r = 0; r < n; ++r) {
            const QString before = items.textAt(r, name);
            const QString after = replaceKeywords(before, st->pairs);
            if (after != before)
                statements << QStringLiteral("UPDATE item SET Name=%1 WHERE rowid=%2;")
                                  .arg(sqlText(after))
                                  .arg(items.table().rowId(items.physicalRow(r)));
        }
        st->updates = int(statements.size());
        writeScript(st->script, statements, st->backup);
    }
    BenchOperation op;
    op.name = QStringLiteral("replace");
    op.prepareKorvel = [st] { st->copy->prepareKorvel(); };
    op.runKorvel = [st] {
        st->last = KeywordReplace(st->copy->dm->UniStdItems.table(),
                                  st->copy->dm->UniStdItems.shownStoredRows(), st->pairs, false,
                                  st->copy->root);
    };
    op.prepareBaseline = [st] {
        st->copy->prepareBaseline();
        // A fresh copy each run, as Korvel's backup is a new folder each run.
        QFile::remove(st->backup);
    };
    op.runBaseline = [st] {
        SqliteCli::run({QStringLiteral("-batch"), QStringLiteral("-bail"), st->copy->work},
                       st->script);
    };
    op.describe = [st] {
        const qint64 backupBytes = QFileInfo(st->backup).size();
        QString text = QStringLiteral("%1 pairs, %2 names changed by Korvel (its checked backup "
                                      "included), %3 UPDATEs in the sqlite3 script after its "
                                      ".backup copy of %4 bytes")
                           .arg(st->pairs.size())
                           .arg(st->last.renamed)
                           .arg(st->updates)
                           .arg(backupBytes);
        if (st->last.renamed != st->updates)
            text += QStringLiteral("  COUNTS DIFFER");
        if (st->last.backup.isEmpty() || backupBytes <= 0)
            text += QStringLiteral("  BACKUPS DIFFER (one side made none)");
        st->copy->dm.reset();
        return text;
    };
    return op;
}

BenchOperation fillOperation(BenchContext &ctx)
{
    struct State {
        std::unique_ptr<WorkCopy> copy;
        QString script;
        QList<int> rows;
        QStringList values;
        int column = -1;
    };
    auto st = std::make_shared<State>();
    st->copy = std::make_unique<WorkCopy>(ctx, QStringLiteral("fill-root"));
    st->script = ctx.scratch(QStringLiteral("fill.sql"));
    {
        Dataset &items = ctx.filled().UniStdItems;
        st->column = items.columnIndex(QStringLiteral("Price"));
        if (st->column < 0)
            throw AppError(QStringLiteral("the item table has no Price column"));
        const int n = items.recordCount();
        st->rows.reserve(n);
        for (int r = 0; r < n; ++r)
            st->rows.append(r);
        st->values = batchFillValues(100, 3, n);
        QStringList statements;
        statements.reserve(n);
        for (int r = 0; r < n; ++r)
            statements << QStringLiteral("UPDATE item SET Price=%1 WHERE rowid=%2;")
                              .arg(st->values[r])
                              .arg(items.table().rowId(items.physicalRow(r)));
        writeScript(st->script, statements);
    }
    BenchOperation op;
    op.name = QStringLiteral("fill");
    op.prepareKorvel = [st] { st->copy->prepareKorvel(); };
    op.runKorvel = [st] {
        // As the dialog calls it: the shown rows named as stored rows.
        Dataset &items = st->copy->dm->UniStdItems;
        items.fetchAll();
        BatchFill(items.table(), st->column, items.storedRows(st->rows), st->values);
    };
    op.prepareBaseline = [st] { st->copy->prepareBaseline(); };
    op.runBaseline = [st] {
        SqliteCli::run({QStringLiteral("-batch"), QStringLiteral("-bail"), st->copy->work},
                       st->script);
    };
    op.describe = [st] {
        const QString text =
            QStringLiteral("Price of %1 items set to 100, 103, …; %2 UPDATEs in the sqlite3 script")
                .arg(st->rows.size())
                .arg(st->values.size());
        st->copy->dm.reset();
        return text;
    };
    return op;
}
