// The suit list, from the file's bytes to the suit table and back:
// - what the reader reads, written and read again, reads the same sections and
//   entries, and writing that gives the same bytes again; a file that decodes
//   in the code page without a mark is always written back;
// - the suits the fill reads, saved and loaded and filled again, are the same
//   suits (numbered anew), less only those the save reports as left out; a
//   save that is refused leaves the file as it was;
// - a suit's skill text, split into skills and joined, splits again into the
//   same skills, each one the dictionary knows.
#include "clock.h"
#include "columnstore.h"
#include "errors.h"
#include "fuzzsupport.h"
#include "serverpaths.h"
#include "suitfile.h"
#include "suitini.h"
#include "suitskills.h"
#include "suittable.h"
#include "tablestore.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

// Sections and entries in order, kinds included.
QStringList dump(const SuitIni &ini)
{
    QStringList out;
    for (const SuitIni::Section &s : ini.sections()) {
        out << u'[' + s.name + u']' + s.comment;
        for (const SuitIni::Entry &e : s.entries)
            out << QString::number(int(e.kind)) + u'|' + e.key + u'|' + e.value;
    }
    return out;
}

bool hasMark(const QByteArray &b)
{
    return b.startsWith("\xEF\xBB\xBF") || b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF");
}

bool decodesInCodePage(const QByteArray &b)
{
    try {
        TextFile::decodeCodePage(b);
        return true;
    } catch (const AppError &) {
        return false;
    }
}

// A suit as the table shows it, without its number. An empty attribute and
// "0" are the same value (the save writes "0" for it).
QStringList suitCells(const TableStore &table, int row)
{
    QStringList cells;
    for (int c = SuitCol::Name; c < SuitCol::Count; ++c) {
        QString t = table.cells(c).display(row);
        if (t.isEmpty() && c >= SuitCol::FirstAttr && c < SuitCol::FirstAttr + SuitCol::AttrCount)
            t = QStringLiteral("0");
        cells << t;
    }
    return cells;
}

const SkillDictionary &skillDictionary()
{
    static const SkillDictionary dict = [] {
        SkillDictionary d;
        for (int id : {0, 1, 2, 3, 5, 8, 13, 100, 65535, 2147483647})
            d.add(id, QStringLiteral("技能%1").arg(id));
        return d;
    }();
    return dict;
}

void checkSkills(const QString &skillPlus)
{
    static TableStore first;
    static TableStore again;
    const SkillDictionary &dict = skillDictionary();
    if (!SplitSkillPlus(skillPlus, dict, first))
        return;  // refused: the text holds a value no skill can take
    const QString joined = JoinSkills(first);
    for (int r = 0; r < first.rowCount(); ++r) {
        bool ok = false;
        const int id = first.cells(SkillCol::Skill).display(r).toInt(&ok);
        FUZZ_CHECK(ok && dict.contains(id));
    }
    FUZZ_CHECK(SplitSkillPlus(joined, dict, again));
    FUZZ_CHECK(again.rowCount() == first.rowCount());
    FUZZ_CHECK(JoinSkills(again) == joined);
}

struct Tree {
    QTemporaryDir dir {fuzzTempTemplate()};
    QString root = dir.path();
    QString file = ServerPaths::suiteList(root);
    Tree()
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        // One time for every save: the backups of one input share a name
        // stem, and the folder is emptied after each input.
        Clock::setSource([] { return QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)); });
    }
    void dropBackups() const
    {
        QDir(ServerPaths::join(root, QStringLiteral("\\Mir200\\Envir\\SuitBack"))).removeRecursively();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Tree tree;
    static TableStore table;
    static TableStore reloaded;
    const QByteArray input = fuzzBytes(data, size);
    writeAll(tree.file, input);

    // Read, write, read again.
    SuitIni ini;
    bool found = false;
    QString path;
    try {
        path = LoadSuitFile(ini, QString(), tree.root, found);
    } catch (const AppError &) {
        return 0;  // not text in any encoding the reader knows
    }
    FUZZ_CHECK(found);
    QByteArray written;
    try {
        written = ini.toBytes();
    } catch (const AppError &) {
        // Only text from a file in another encoding can hold what the code
        // page cannot.
        FUZZ_CHECK(hasMark(input) || input.contains('\0') || !decodesInCodePage(input));
        return 0;
    }
    writeAll(tree.file, written);
    SuitIni again;
    path = LoadSuitFile(again, QString(), tree.root, found);
    FUZZ_CHECK(dump(again) == dump(ini));
    FUZZ_CHECK(again.toBytes() == written);

    // Fill, save, load and fill again.
    TSuite suite;
    FillSuitTable(ini, table, suite);
    QList<QStringList> before;
    for (int r = 0; r < table.rowCount(); ++r) {
        before << suitCells(table, r);
        if (r < 64)
            checkSkills(table.cells(SuitCol::Skills).display(r));
    }
    SuitSaveResult saved;
    try {
        saved = SaveSuits(table, ini, suite, tree.root, path);
    } catch (const AppError &) {
        FUZZ_CHECK(readAll(tree.file) == written);
        tree.dropBackups();
        return 0;
    }
    tree.dropBackups();
    SuitIni savedIni;
    LoadSuitFile(savedIni, QString(), tree.root, found);
    TSuite suite2;
    const SuitFillResult refill = FillSuitTable(savedIni, reloaded, suite2);
    FUZZ_CHECK(refill.complete);
    FUZZ_CHECK(reloaded.rowCount() == saved.written);
    FUZZ_CHECK(saved.written + saved.report.size() == before.size());
    // The suits read back are the suits before, in order, less the left-out ones.
    int from = 0;
    for (int r = 0; r < reloaded.rowCount(); ++r) {
        FUZZ_CHECK(reloaded.cells(SuitCol::Number).display(r) == QString::number(r));
        const QStringList cells = suitCells(reloaded, r);
        while (from < before.size() && before[from] != cells)
            ++from;
        FUZZ_CHECK(from < before.size());
        ++from;
    }
    return 0;
}
