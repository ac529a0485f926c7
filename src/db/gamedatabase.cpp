#include "gamedatabase.h"

#include "errors.h"
#include "fieldtype.h"
#include "sqlquote.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <limits>
#include <mutex>
#include <sqlite3.h>

namespace {

QString engineText(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

[[noreturn]] void throwNotOpen()
{
    throw AppError(QStringLiteral("数据库未打开"));
}

}  // namespace

// ---- SqlStatement ------------------------------------------------------------

SqlStatement::SqlStatement(sqlite3 *db, const QString &sql) : m_db(db)
{
    if (!db)
        throwNotOpen();
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        const QString text = engineText(db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw AppError(text);
    }
    if (!m_stmt)  // only blanks or comments
        throw AppError(QStringLiteral("SQL 语句为空"));
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqlStatement::bindNull(int i)
{
    sqlite3_bind_null(m_stmt, i);
}

void SqlStatement::bindInt64(int i, qint64 v)
{
    sqlite3_bind_int64(m_stmt, i, v);
}

void SqlStatement::bindDouble(int i, double v)
{
    sqlite3_bind_double(m_stmt, i, v);
}

void SqlStatement::bindText(int i, const QString &v)
{
    const QByteArray utf8 = v.toUtf8();
    sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqlStatement::bindBlob(int i, const QByteArray &v)
{
    sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
}

void SqlStatement::bind(int i, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        bindNull(i);
        return;
    }
    if (isIntegralVariant(v)) {
        bindInt64(i, v.toLongLong());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::ULongLong:  // beyond 64 signed bits
    case QMetaType::Double:
    case QMetaType::Float: bindDouble(i, v.toDouble()); break;
    case QMetaType::QByteArray: bindBlob(i, v.toByteArray()); break;
    default: bindText(i, v.toString()); break;
    }
}

void SqlStatement::bindAll(const QVector<QVariant> &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Read the text before the reset so a cached statement can be used again.
    const QString text = engineText(m_db);
    sqlite3_reset(m_stmt);
    throw AppError(text);
}

void SqlStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void SqlStatement::execute()
{
    while (step()) { }
}

int SqlStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString SqlStatement::columnName(int c) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, c));
}

QString SqlStatement::columnDeclType(int c) const
{
    return QString::fromUtf8(sqlite3_column_decltype(m_stmt, c));
}

int SqlStatement::columnKind(int c) const
{
    return sqlite3_column_type(m_stmt, c);
}

bool SqlStatement::isNull(int c) const
{
    return sqlite3_column_type(m_stmt, c) == SQLITE_NULL;
}

qint64 SqlStatement::int64(int c) const
{
    return sqlite3_column_int64(m_stmt, c);
}

double SqlStatement::real(int c) const
{
    return sqlite3_column_double(m_stmt, c);
}

QString SqlStatement::text(int c) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
    const int n = sqlite3_column_bytes(m_stmt, c);
    return QString::fromUtf8(p, n);
}

QByteArrayView SqlStatement::textUtf8(int c) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
    return QByteArrayView(p, sqlite3_column_bytes(m_stmt, c));
}

QByteArray SqlStatement::blob(int c) const
{
    const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, c));
    const int n = sqlite3_column_bytes(m_stmt, c);
    return QByteArray(p, n);
}

QVariant SqlStatement::value(int c) const
{
    switch (columnKind(c)) {
    case SQLITE_INTEGER: return QVariant(int64(c));
    case SQLITE_FLOAT: return QVariant(real(c));
    case SQLITE_TEXT: return QVariant(text(c));
    case SQLITE_BLOB: return QVariant(blob(c));
    default: return QVariant();
    }
}

// ---- GameDatabase ------------------------------------------------------------

GameDatabase::GameDatabase(QObject *parent) : QObject(parent)
{
}

QString GameDatabase::engineVersion()
{
    return QString::fromLatin1(sqlite3_libversion());
}

GameDatabase::~GameDatabase()
{
    close();
}

namespace {

// Copies every page in one step; a lock another program holds is waited for
// up to busyTimeoutMs, as a statement would wait. The step's result code.
int stepWholeBackup(sqlite3_backup *backup, int busyTimeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int rc = sqlite3_backup_step(backup, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited.elapsed() < busyTimeoutMs) {
            sqlite3_sleep(20);
            continue;
        }
        return rc;
    }
}

}  // namespace

void GameDatabase::open(const QString &file)
{
    // Never SQLITE_OPEN_CREATE: the server owns the file, a wrong path must fail.
    openWithFlags(file, SQLITE_OPEN_READWRITE);
}

bool GameDatabase::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

void GameDatabase::openReadOnly(const QString &file)
{
    openWithFlags(file, SQLITE_OPEN_READONLY);
}

void GameDatabase::configureEngine()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The engine counts its memory for sqlite3_memory_used() and a heap
        // limit, neither of which the program uses; the count takes a lock on
        // every allocation it makes, about a tenth of a sorting query's time.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    });
}

void GameDatabase::openWithFlags(const QString &file, int flags)
{
    configureEngine();
    close();
    // "" would give a private temporary database instead of a failure.
    if (file.isEmpty())
        throw AppError(QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)));
    sqlite3 *db = nullptr;
    // One thread uses the connection (the caption workers never touch it), so
    // the engine's per-call locking is pure cost: a fifth of filling the views.
    const int rc =
        sqlite3_open_v2(file.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    auto fail = [&](const QString &text) {
        sqlite3_close_v2(db);
        throw AppError(text);
    };
    if (rc != SQLITE_OK)
        fail(db ? engineText(db) : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_busy_timeout(db, m_busyTimeoutMs);
    // SQLite reads nothing at open; a cheap schema read makes a file that is
    // not a database (or a locked one) fail here instead of at the first view.
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from sqlite_master", -1, &st, nullptr) !=
        SQLITE_OK) {
        const QString text = engineText(db);
        sqlite3_finalize(st);
        fail(text);
    }
    const int src = sqlite3_step(st);
    if (src != SQLITE_ROW) {
        const QString text = engineText(db);
        sqlite3_finalize(st);
        fail(text);
    }
    sqlite3_finalize(st);
    m_db = db;
    m_file = file;
    emit opened();
}

void GameDatabase::close()
{
    if (!m_db)
        return;
    emit aboutToClose();
    // _v2: a statement someone still holds turns the handle into a zombie that
    // goes away with that statement, instead of leaking an open file.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    emit closed();
}

void GameDatabase::exec(const QString &sql)
{
    if (!m_db)
        throwNotOpen();
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString text = err ? QString::fromUtf8(err) : engineText(m_db);
        sqlite3_free(err);
        throw AppError(text);
    }
}

void GameDatabase::execEach(const QString &sql,
                            const std::function<void(const QString &statement)> &before)
{
    if (!m_db)
        throwNotOpen();
    const QByteArray utf8 = sql.toUtf8();
    const char *p = utf8.constData();
    const char *const end = p + utf8.size();
    while (p < end) {
        sqlite3_stmt *raw = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, p, int(end - p), &raw, &tail);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
        if (rc != SQLITE_OK) {
            const QString text = engineText(m_db);
            // The statement ends at the first ";" that completes it (one inside
            // a quoted name, a literal or a trigger body does not).
            const char *stop = end;
            for (const char *semi = p;
                 (semi = static_cast<const char *>(memchr(semi, ';', size_t(end - semi))));
                 ++semi) {
                if (sqlite3_complete(QByteArray(p, semi + 1 - p).constData())) {
                    stop = semi + 1;
                    break;
                }
            }
            before(QString::fromUtf8(p, stop - p).trimmed());
            throw AppError(text);
        }
        if (!tail || tail <= p)
            tail = end;
        if (st) {
            before(QString::fromUtf8(p, tail - p).trimmed());
            int step;
            while ((step = sqlite3_step(st.get())) == SQLITE_ROW) { }
            if (step != SQLITE_DONE)
                throw AppError(engineText(m_db));
        }
        p = tail;
    }
}

int GameDatabase::execute(const QString &sql, const QVector<QVariant> &params)
{
    SqlStatement st(m_db, sql);
    st.bindAll(params);
    st.execute();
    return sqlite3_changes(m_db);
}

QVariant GameDatabase::scalar(const QString &sql, const QVector<QVariant> &params)
{
    SqlStatement st(m_db, sql);
    st.bindAll(params);
    if (!st.step())
        return QVariant();
    return st.value(0);
}

std::unique_ptr<SqlStatement> GameDatabase::prepare(const QString &sql)
{
    return std::make_unique<SqlStatement>(m_db, sql);
}

qint64 GameDatabase::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int GameDatabase::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool GameDatabase::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

QString GameDatabase::lastError() const
{
    return m_db ? engineText(m_db) : QString();
}

void GameDatabase::setBusyTimeout(int ms)
{
    m_busyTimeoutMs = ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

void GameDatabase::setBusyWaitStop(const std::atomic_bool *stop)
{
    m_busyStop = stop;
    if (!m_db || !stop)
        return;
    // The engine's own timeout sleeps through a stop; this one looks every 10 ms.
    sqlite3_busy_handler(
        m_db,
        [](void *self, int tries) -> int {
            const auto *db = static_cast<const GameDatabase *>(self);
            if (db->m_busyStop->load() || tries * 10 >= db->m_busyTimeoutMs)
                return 0;
            sqlite3_sleep(10);
            return 1;
        },
        this);
}

void GameDatabase::interrupt()
{
    if (m_db)
        sqlite3_interrupt(m_db);
}

QVector<GameDatabase::ColumnInfo> GameDatabase::tableColumns(const QString &table)
{
    SqlStatement st(m_db, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    QVector<ColumnInfo> out;
    while (st.step())
        out.append({st.text(1), st.text(2)});
    return out;
}

void GameDatabase::backupTo(const QString &targetFile)
{
    copyTo(targetFile);
    checkCopy(targetFile);
}

namespace {

// Removes a copy that is of no use and throws text.
[[noreturn]] void discardCopy(sqlite3 *dest, const QString &file, const QString &text)
{
    if (dest)
        sqlite3_close_v2(dest);
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    throw AppError(text);
}

QString openText(sqlite3 *db, int rc)
{
    return db ? engineText(db) : QString::fromUtf8(sqlite3_errstr(rc));
}

}  // namespace

void GameDatabase::copyTo(const QString &targetFile)
{
    if (!m_db)
        throwNotOpen();
    // A backup never replaces a file: an earlier copy is worth more than this one.
    if (QFileInfo::exists(targetFile))
        throw AppError(QStringLiteral("备份文件已存在：%1").arg(targetFile));

    configureEngine();
    sqlite3 *dest = nullptr;
    int rc = sqlite3_open_v2(targetFile.toUtf8().constData(), &dest,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
        discardCopy(dest, targetFile, openText(dest, rc));
    // The copy is a new file of ours that is removed whenever it fails, so a
    // rollback journal protects nothing there; the final sync stays, so the copy
    // is on disk before the change it guards is committed.
    sqlite3_exec(dest, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);

    sqlite3_backup *backup = sqlite3_backup_init(dest, "main", m_db, "main");
    if (!backup)
        discardCopy(dest, targetFile, engineText(dest));
    // The server may hold a lock for a moment; wait as long as a statement would.
    rc = stepWholeBackup(backup, m_busyTimeoutMs);
    const int finishRc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finishRc != SQLITE_OK) {
        const QString text =
            rc != SQLITE_DONE ? QString::fromUtf8(sqlite3_errstr(rc)) : engineText(dest);
        discardCopy(dest, targetFile, text);
    }
    if (sqlite3_close(dest) != SQLITE_OK)
        discardCopy(dest, targetFile, engineText(dest));
}

void GameDatabase::checkCopy(const QString &copyFile)
{
    // Check the copy as a fresh reader would see it.
    configureEngine();
    sqlite3 *dest = nullptr;
    int rc = sqlite3_open_v2(copyFile.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        discardCopy(dest, copyFile, openText(dest, rc));
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(dest, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK) {
        const QString text = engineText(dest);
        sqlite3_finalize(st);
        discardCopy(dest, copyFile, text);
    }
    QStringList result;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        result << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE) {
        const QString text = engineText(dest);
        sqlite3_finalize(st);
        discardCopy(dest, copyFile, text);
    }
    sqlite3_finalize(st);
    if (result != QStringList {QStringLiteral("ok")})
        discardCopy(dest, copyFile, QStringLiteral("副本检查未通过：%1").arg(result.join(u'；')));
    sqlite3_close(dest);
}

bool GameDatabase::restoreFrom(const QString &sourceFile)
{
    if (!m_db)
        throwNotOpen();
    // The engine refuses to write into a connection that is inside a transaction.
    if (inTransaction())
        throw AppError(QStringLiteral("数据库有未结束的事务"));
    configureEngine();
    sqlite3 *source = nullptr;
    int rc =
        sqlite3_open_v2(sourceFile.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = openText(source, rc);
        sqlite3_close_v2(source);
        throw AppError(text);
    }
    sqlite3_backup *backup = sqlite3_backup_init(m_db, "main", source, "main");
    if (!backup) {
        const QString text = engineText(m_db);
        sqlite3_close_v2(source);
        throw AppError(text);
    }
    // All pages in one step: a partial step would commit a mixture of both
    // databases. A lock the server holds is waited for as a statement would.
    rc = stepWholeBackup(backup, m_busyTimeoutMs);
    // finish rolls back whatever an unfinished step wrote into this connection.
    const int finishRc = sqlite3_backup_finish(backup);
    const QString finishText = engineText(m_db);
    sqlite3_close_v2(source);
    if (rc == SQLITE_DONE && finishRc == SQLITE_OK)
        return true;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return false;
    throw AppError(rc != SQLITE_DONE ? QString::fromUtf8(sqlite3_errstr(rc)) : finishText);
}

// ---- Transaction -------------------------------------------------------------

Transaction::Transaction(GameDatabase &db) : m_db(db)
{
    // IMMEDIATE: take the write lock now, so a busy server fails the operation
    // before its first row rather than halfway through.
    m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        m_db.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // The engine may already have rolled back on its own (an I/O error).
    }
}

void Transaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    m_done = true;
}
