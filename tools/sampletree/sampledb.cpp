// The game database of the sample tree: created from the compiled-in schema,
// filled in one transaction through prepared statements (a benchmark tree has
// well over a hundred thousand rows).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "samplemodel.h"
#include "sampletree.h"
#include "schema_sql.h"

namespace SampleTree::detail {
namespace {

    // Throws with the connection's own SQLite message; with no connection there is no message to
    // read, so the text falls back to out of memory.
    [[noreturn]] void fail(sqlite3 *db, const std::string &what)
    {
        throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
    }

    // Owns one SQLite connection for its whole lifetime; copying is deleted so the handle is
    // closed exactly once.
    class Connection {
    public:
        Connection(const QString &file, int flags)
        {
            // SQLite takes UTF-8 file names on every platform.
            const QByteArray name = file.toUtf8();
            // sqlite3_open_v2 can hand back a connection even when it fails, so its message is
            // read first and the handle is closed before throwing.
            if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
                const std::string detail = m_db ? sqlite3_errmsg(m_db) : "out of memory";
                sqlite3_close(m_db);
                m_db = nullptr;
                // A constructor that throws never runs the destructor, which is why the handle is
                // closed and cleared just above.
                throw std::runtime_error("cannot open " + name.toStdString() + ": " + detail);
            }
        }
        ~Connection() { sqlite3_close(m_db); }
        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;

        // Runs one or more statements in a single call; SQLite allocates the error text, which is
        // copied into a std::string before sqlite3_free releases it.
        void exec(const char *sql)
        {
            char *error = nullptr;
            if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
                const std::string text = error ? error : "unknown error";
                sqlite3_free(error);
                throw std::runtime_error(std::string("sample database: ") + text);
            }
        }
        sqlite3 *handle() const { return m_db; }

    private:
        sqlite3 *m_db = nullptr;
    };

    // Owns one prepared statement; bind positions here count from 0 and are shifted to SQLite's
    // parameter numbers, which count from 1, while text() uses 0-based result columns as they are.
    class Statement {
    public:
        Statement(sqlite3 *db, const std::string &sql) : m_db(db)
        {
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
                fail(db, "prepare " + sql);
        }
        ~Statement() { sqlite3_finalize(m_stmt); }
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;

        void bind(int column, qint64 value) { sqlite3_bind_int64(m_stmt, column + 1, value); }
        void bind(int column, double value) { sqlite3_bind_double(m_stmt, column + 1, value); }
        // A null QString binds SQL NULL, while an empty but non-null string binds ''; insertRows
        // relies on this to give text columns NULL by default.
        void bind(int column, const QString &value)
        {
            if (value.isNull()) {
                sqlite3_bind_null(m_stmt, column + 1);
                return;
            }
            const QByteArray utf8 = value.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which it must, because utf8 is
            // destroyed when this function returns.
            sqlite3_bind_text(m_stmt, column + 1, utf8.constData(), int(utf8.size()),
                              SQLITE_TRANSIENT);
        }
        // Returns true for each result row and false once the statement is done; any other result
        // code throws with the connection's message.
        bool step()
        {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_ROW)
                return true;
            if (rc != SQLITE_DONE)
                fail(m_db, "insert");
            return false;
        }
        // sqlite3_reset rewinds the statement for another step but keeps the values already bound,
        // which the defaults in insertRows depend on.
        void reset() { sqlite3_reset(m_stmt); }
        QString text(int column) const
        {
            return QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)));
        }

    private:
        sqlite3 *m_db;
        sqlite3_stmt *m_stmt = nullptr;
    };

    // One column a generated record fills; the others keep 0 (numbers) or NULL (texts).
    template <typename T> struct Field {
        // Matched against the table's column names without regard to case; a field naming a column
        // the table lacks is dropped without an error.
        const char *column;
        // insertRows tries number, then text, then real, so the first getter that is set wins;
        // each getter receives the record and its position in the vector.
        qint64 (*number)(const T &, int) = nullptr;
        QString (*text)(const T &, int) = nullptr;
        double (*real)(const T &, int) = nullptr;
    };

    struct Column {
        QString name;
        // True when the declared type holds any of int, byte, word, float, real or double.
        bool numeric = false;
    };

    std::vector<Column> tableColumns(sqlite3 *db, const char *table)
    {
        std::vector<Column> columns;
        Statement info(db, std::string("PRAGMA table_info(") + table + ")");
        while (info.step()) {
            const QString type = info.text(2).toLower();
            const bool numeric =
                type.contains(QLatin1String("int")) || type.contains(QLatin1String("byte")) ||
                type.contains(QLatin1String("word")) || type.contains(QLatin1String("float")) ||
                type.contains(QLatin1String("real")) || type.contains(QLatin1String("double"));
            columns.push_back({info.text(1), numeric});
        }
        if (columns.empty())
            throw std::runtime_error(std::string("sample database: the schema has no table ") +
                                     table);
        return columns;
    }

    template <typename T>
    void insertRows(sqlite3 *db, const char *table, const std::vector<T> &rows,
                    const std::vector<Field<T>> &fields)
    {
        const std::vector<Column> columns = tableColumns(db, table);
        // One placeholder per table column in table order, e.g. three columns give "INSERT INTO
        // item VALUES (?,?,?)", so every column receives a value and declared column defaults
        // never apply.
        std::string sql = std::string("INSERT INTO ") + table + " VALUES (";
        for (size_t i = 0; i < columns.size(); ++i)
            sql += i ? ",?" : "?";
        sql += ")";
        Statement insert(db, sql);
        // Bindings survive a reset: the defaults are bound once, the fields every row.
        for (size_t i = 0; i < columns.size(); ++i) {
            // Numeric columns get 0 and all others NULL; a column that no field names keeps this
            // value in every row.
            if (columns[i].numeric)
                insert.bind(int(i), qint64(0));
            else
                insert.bind(int(i), QString());
        }
        // Each field is paired with its column index once, so the loop over rows does no name
        // lookups at all.
        std::vector<std::pair<int, const Field<T> *>> plan;
        for (const Field<T> &field : fields) {
            for (size_t i = 0; i < columns.size(); ++i) {
                if (columns[i].name.compare(QLatin1String(field.column), Qt::CaseInsensitive) ==
                    0) {
                    plan.emplace_back(int(i), &field);
                    break;
                }
            }
        }
        // r is the record's position and feeds the generated ids, so the third item gets ClassID 2
        // and ClassName Item_2.
        for (size_t r = 0; r < rows.size(); ++r) {
            const T &row = rows[r];
            for (const auto &[column, field] : plan) {
                if (field->number)
                    insert.bind(column, field->number(row, int(r)));
                else if (field->text)
                    insert.bind(column, field->text(row, int(r)));
                else if (field->real)
                    insert.bind(column, field->real(row, int(r)));
            }
            // step throws on a constraint or any other failure, which ends the whole fill through
            // the catch in writeDatabase; reset then readies the statement for the next row.
            insert.step();
            insert.reset();
        }
    }

    const std::vector<Field<Item>> &itemFields()
    {
        // Built on the first call and shared afterwards; IncExp is the one real-valued field, 0.1
        // for a medal and 0.0 for anything else.
        static const std::vector<Field<Item>> fields = {
            {"ClassID", [](const Item &, int r) { return qint64(r); }},
            {"ClassName", nullptr,
             [](const Item &, int r) { return QStringLiteral("Item_") + QString::number(r); }},
            {"ClassType", nullptr, [](const Item &, int) { return QStringLiteral("Item"); }},
            {"Name", nullptr, [](const Item &it, int) { return it.name; }},
            {"StdMode", [](const Item &it, int) { return qint64(it.stdMode); }},
            {"Shape", [](const Item &it, int) { return qint64(it.shape); }},
            {"Weight", [](const Item &it, int) { return qint64(it.weight); }},
            {"AniCount", [](const Item &it, int) { return qint64(it.aniCount); }},
            {"Reserved", [](const Item &it, int) { return qint64(it.reserved); }},
            {"Looks", [](const Item &it, int) { return qint64(it.looks); }},
            {"DuraMax", [](const Item &it, int) { return qint64(it.duraMax); }},
            {"Ac", [](const Item &it, int) { return qint64(it.ac); }},
            {"AcMax", [](const Item &it, int) { return qint64(it.acMax); }},
            {"Mac", [](const Item &it, int) { return qint64(it.mac); }},
            {"MacMax", [](const Item &it, int) { return qint64(it.macMax); }},
            {"Dc", [](const Item &it, int) { return qint64(it.dc); }},
            {"DcMax", [](const Item &it, int) { return qint64(it.dcMax); }},
            {"Mc", [](const Item &it, int) { return qint64(it.mc); }},
            {"McMax", [](const Item &it, int) { return qint64(it.mcMax); }},
            {"Sc", [](const Item &it, int) { return qint64(it.sc); }},
            {"ScMax", [](const Item &it, int) { return qint64(it.scMax); }},
            {"Need", [](const Item &it, int) { return qint64(it.need); }},
            {"NeedLevel", [](const Item &it, int) { return qint64(it.needLevel); }},
            {"Price", [](const Item &it, int) { return qint64(it.price); }},
            {"StackMax", [](const Item &it, int) { return qint64(it.stackMax); }},
            {"NameColor", [](const Item &it, int) { return qint64(it.nameColor); }},
            {"IncExp", nullptr, nullptr,
             [](const Item &it, int) { return it.kind == ItemKind::Medal ? 0.1 : 0.0; }},
            {"Desc", nullptr, [](const Item &it, int) { return it.desc; }},
        };
        return fields;
    }

    const std::vector<Field<Monster>> &monsterFields()
    {
        // Monsters are numbered from 200000 by position, e.g. the second is 200001 named
        // mon_200001; WalkStep is always 1.
        static const std::vector<Field<Monster>> fields = {
            {"ClassID", [](const Monster &, int r) { return qint64(200000 + r); }},
            {"ClassName", nullptr,
             [](const Monster &, int r) {
                 return QStringLiteral("mon_") + QString::number(200000 + r);
             }},
            {"ClassType", nullptr, [](const Monster &, int) { return QStringLiteral("Monster"); }},
            {"Name", nullptr, [](const Monster &m, int) { return m.name; }},
            {"Race", [](const Monster &m, int) { return qint64(m.race); }},
            {"RaceImg", [](const Monster &m, int) { return qint64(m.raceImg); }},
            {"Appr", [](const Monster &m, int) { return qint64(m.appr); }},
            {"Lvl", [](const Monster &m, int) { return qint64(m.lvl); }},
            {"Undead", [](const Monster &m, int) { return qint64(m.undead); }},
            {"CoolEye", [](const Monster &m, int) { return qint64(m.coolEye); }},
            {"HP", [](const Monster &m, int) { return qint64(m.hp); }},
            {"MP", [](const Monster &m, int) { return qint64(m.mp); }},
            {"Ac", [](const Monster &m, int) { return qint64(m.ac); }},
            {"AcMax", [](const Monster &m, int) { return qint64(m.acMax); }},
            {"Mac", [](const Monster &m, int) { return qint64(m.mac); }},
            {"MacMax", [](const Monster &m, int) { return qint64(m.macMax); }},
            {"Dc", [](const Monster &m, int) { return qint64(m.dc); }},
            {"DcMax", [](const Monster &m, int) { return qint64(m.dcMax); }},
            {"Speed", [](const Monster &m, int) { return qint64(m.speed); }},
            {"Hit", [](const Monster &m, int) { return qint64(m.hit); }},
            {"WalkSpd", [](const Monster &m, int) { return qint64(m.walkSpd); }},
            {"WalkStep", [](const Monster &, int) { return qint64(1); }},
            {"WalkWait", [](const Monster &m, int) { return qint64(m.walkWait); }},
            {"AttackSpd", [](const Monster &m, int) { return qint64(m.attackSpd); }},
            {"Exp", [](const Monster &m, int) { return qint64(m.exp); }},
            {"NameColor", [](const Monster &m, int) { return qint64(m.nameColor); }},
        };
        return fields;
    }

    const std::vector<Field<Skill>> &skillFields()
    {
        // Skills are numbered from 100000; the three level rows take entries 0 to 2 of needL and
        // train, and MaxTrainLv is always 3.
        static const std::vector<Field<Skill>> fields = {
            {"ClassID", [](const Skill &, int r) { return qint64(100000 + r); }},
            {"ClassName", nullptr,
             [](const Skill &, int r) {
                 return QStringLiteral("Skill_") + QString::number(100000 + r);
             }},
            {"ClassType", nullptr, [](const Skill &, int) { return QStringLiteral("Skill"); }},
            {"SkillID", [](const Skill &s, int) { return qint64(s.skillId); }},
            {"SkillType", nullptr, [](const Skill &s, int) { return s.skillType; }},
            {"SkillName", nullptr, [](const Skill &s, int) { return s.name; }},
            {"EffectType", [](const Skill &s, int) { return qint64(s.effectType); }},
            {"Effect", [](const Skill &s, int) { return qint64(s.effect); }},
            {"Spell", [](const Skill &s, int) { return qint64(s.spell); }},
            {"Power", [](const Skill &s, int) { return qint64(s.power); }},
            {"MaxPower", [](const Skill &s, int) { return qint64(s.maxPower); }},
            {"DefSpell", [](const Skill &s, int) { return qint64(s.defSpell); }},
            {"DefPower", [](const Skill &s, int) { return qint64(s.defPower); }},
            {"DefMaxPower", [](const Skill &s, int) { return qint64(s.defMaxPower); }},
            {"Job", [](const Skill &s, int) { return qint64(s.job); }},
            {"Delay", [](const Skill &s, int) { return qint64(s.delay); }},
            {"MinR", [](const Skill &s, int) { return qint64(s.minR); }},
            {"MaxR", [](const Skill &s, int) { return qint64(s.maxR); }},
            {"NeedL1", [](const Skill &s, int) { return qint64(s.needL[0]); }},
            {"L1Train", [](const Skill &s, int) { return qint64(s.train[0]); }},
            {"NeedL2", [](const Skill &s, int) { return qint64(s.needL[1]); }},
            {"L2Train", [](const Skill &s, int) { return qint64(s.train[1]); }},
            {"NeedL3", [](const Skill &s, int) { return qint64(s.needL[2]); }},
            {"L3Train", [](const Skill &s, int) { return qint64(s.train[2]); }},
            {"MaxTrainLv", [](const Skill &, int) { return qint64(3); }},
            {"Desc", nullptr, [](const Skill &s, int) { return s.desc; }},
        };
        return fields;
    }

}  // namespace

// Creates the file from the schema, then fills items, monsters and skills between one BEGIN and
// one COMMIT, so the rows are written together rather than committed one at a time.
void writeDatabase(const QString &file, const Model &model)
{
    SampleTree::createDatabase(file);
    try {
        // Opened without the create flag: the file must already exist, since createDatabase made
        // it.
        Connection db(file, SQLITE_OPEN_READWRITE);
        db.exec("BEGIN");
        // The Connection lives inside the try, so when any insert throws it is closed before the
        // catch removes the file, and the uncommitted transaction goes with it.
        insertRows(db.handle(), "item", model.items, itemFields());
        insertRows(db.handle(), "monster", model.monsters, monsterFields());
        insertRows(db.handle(), "skill", model.skills, skillFields());
        db.exec("COMMIT");
    } catch (...) {
        // The file is ours (createDatabase refuses an existing one): leave no half-filled database.
        QFile::remove(file);
        throw;
    }
}

}  // namespace SampleTree::detail

namespace SampleTree {

QString schemaSql()
{
    // Returns the compiled-in schema text decoded from UTF-8.
    return QString::fromUtf8(detail::schemaText);
}

void createDatabase(const QString &file)
{
    // Never replaces a database: the sample tree may be pointed at a real folder by mistake.
    if (QFileInfo::exists(file))
        throw std::runtime_error("sample database: " + QFile::encodeName(file).toStdString() +
                                 " already exists");
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw std::runtime_error("sample database: cannot create the folder of " +
                                 QFile::encodeName(file).toStdString());
    try {
        // The create flag is needed here because the check above ensures the file does not exist
        // yet; the whole schema then runs in one exec, and a failure removes the partly created
        // file.
        detail::Connection db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec(detail::schemaText);
    } catch (...) {
        QFile::remove(file);
        throw;
    }
}

}  // namespace SampleTree
