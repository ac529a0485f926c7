#pragma once
// The one connection to the game database. This class and SqlStatement (both in
// gamedatabase.cpp) are the only callers of the SQLite C API. The server owns the file: it is
// opened without creating it, with a 5 s busy timeout, and journal mode, synchronous and page size
// are left alone. Only bulk operations open a transaction.
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement. Bind by 1-based index; step() returns true while a row is ready.
class SqlStatement {
public:
    // What columnKind() returns (the engine's storage classes).
    enum Kind { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

    SqlStatement(sqlite3 *db, const QString &sql);  // throws AppError with the engine's text
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    void bindNull(int i);
    void bindInt64(int i, qint64 v);
    void bindDouble(int i, double v);
    void bindText(int i, const QString &v);
    void bindBlob(int i, const QByteArray &v);
    // Binds by QVariant type: null → NULL, integral → int64, double → real,
    // QByteArray → blob, else text.
    void bind(int i, const QVariant &v);
    void bindAll(const QVector<QVariant> &values);

    bool step();  // throws AppError on an engine error
    void reset();  // reset and clear bindings
    void execute();  // step() to the end

    int columnCount() const;
    QString columnName(int c) const;
    QString columnDeclType(int c) const;  // empty for expressions
    int
    columnKind(int c) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    bool isNull(int c) const;
    qint64 int64(int c) const;
    double real(int c) const;
    QString text(int c) const;
    // The stored UTF-8 bytes of a text cell without a copy: valid until the next
    // step(), reset() or read of the same column as another type.
    QByteArrayView textUtf8(int c) const;
    QByteArray blob(int c) const;
    QVariant value(int c) const;

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

class GameDatabase : public QObject {
    Q_OBJECT
public:
    explicit GameDatabase(QObject *parent = nullptr);
    ~GameDatabase() override;

    // Opens an existing file read-write; never creates one. Throws AppError with
    // the engine's text ("unable to open database file", "file is not a database").
    // The open also reads the schema, so a non-database file fails here, not later.
    void open(const QString &file);
    // The same, read-only (the backup of a database no connection holds).
    void openReadOnly(const QString &file);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Whether the engine could open the file for reading only (a write-protected
    // file or folder opened read-write): every write would then fail.
    bool isReadOnly() const;
    QString fileName() const { return m_file; }  // as given to open()
    sqlite3 *handle() const { return m_db; }

    // Runs SQL text of one or more statements; throws AppError with the engine's text.
    void exec(const QString &sql);
    // The same, one statement at a time: `before` gets each statement's text
    // just before it runs (also one the engine cannot read), so a caller can
    // tell what each statement left behind and which one failed. Blank and
    // comment-only pieces are not statements.
    void execEach(const QString &sql, const std::function<void(const QString &statement)> &before);
    // Runs one statement with bound values, returns the number of changed rows.
    int execute(const QString &sql, const QVector<QVariant> &params = {});
    // The first column of the first row (null QVariant when there is no row).
    QVariant scalar(const QString &sql, const QVector<QVariant> &params = {});
    std::unique_ptr<SqlStatement> prepare(const QString &sql);

    // The release of the SQLite engine the program runs with ("3.40.1").
    static QString engineVersion();
    // Settles the engine's settings for the whole process. They can only be
    // made before the engine's first use in the process, so main() calls this
    // first; every open calls it too, and once the engine is in use a call
    // changes nothing.
    static void configureEngine();
    qint64 lastInsertRowId() const;
    int changes() const;  // rows changed by the last statement
    // Whether a transaction is open on the connection (a BEGIN not yet ended).
    bool inTransaction() const;
    QString lastError() const;
    // How long a statement waits for a lock the server holds before failing
    // with "database is locked" (5000 ms unless changed; tests shorten it).
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyTimeoutMs; }
    // For a connection read on a thread that may be told to stop: waiting for
    // a lock (up to the busy timeout) ends as soon as *stop is set, and
    // interrupt(), callable from any thread, ends a running statement.
    void setBusyWaitStop(const std::atomic_bool *stop);
    void interrupt();

    // The declared column names and types of a table, in table order.
    struct ColumnInfo {
        QString name;
        QString declaredType;
    };
    QVector<ColumnInfo> tableColumns(const QString &table);

    // The copy made by the online backup API, checked with PRAGMA quick_check.
    // Throws AppError when the copy cannot be made or fails the check.
    void backupTo(const QString &targetFile);
    // backupTo in two halves. The copy alone (a new file; nothing is left when it fails):
    void copyTo(const QString &targetFile);
    // The check of a finished copy through a connection of its own that it closes
    // again, so any one thread may run it while this connection goes on working;
    // a copy that fails is removed.
    static void checkCopy(const QString &copyFile);
    // Replaces the database this connection holds with the one in sourceFile,
    // through the online backup API into this very connection in one step: one
    // write transaction of the engine, so a crash leaves the old or the new
    // database. False when another program holds a lock past the busy timeout
    // (nothing changed); throws AppError for any other failure.
    bool restoreFrom(const QString &sourceFile);

signals:
    void opened();
    void aboutToClose();  // prepared statements kept by others must go now
    void closed();

private:
    void openWithFlags(const QString &file, int flags);

    sqlite3 *m_db = nullptr;
    QString m_file;
    int m_busyTimeoutMs = 5000;
    const std::atomic_bool *m_busyStop = nullptr;
};

// BEGIN IMMEDIATE … COMMIT for a bulk operation; rolls back on destruction
// unless commit() was called.
class Transaction {
public:
    explicit Transaction(GameDatabase &db);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    GameDatabase &m_db;
    bool m_done = false;
};
