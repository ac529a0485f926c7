// The suit list: load and fill the suit table, then save it, against a plain
// loop that reads the file, splits each line at "=" and writes the same bytes
// back.
#include "benchcontext.h"

#include "dataset.h"
#include "errors.h"
#include "suitfile.h"
#include "suitini.h"
#include "suittable.h"

#include <QDir>
#include <QSaveFile>

BenchOperation suitsOperation(BenchContext &ctx)
{
    struct State {
        QString file;
        QByteArray original;
        SuitFillResult filled;
        SuitSaveResult saved;
        int baselineLines = 0;
        int baselineKeys = 0;
    };
    auto st = std::make_shared<State>();
    st->file = defaultSuitFile(ctx.root);
    st->original = readFile(st->file);

    BenchOperation op;
    op.name = QStringLiteral("suits");
    op.prepareKorvel = [st] { writeFile(st->file, st->original); };
    op.runKorvel = [st] {
        SuitIni ini;
        bool found = false;
        // The custom entry names the file itself; the save copies it into
        // SuitBack beside it first, as every save does.
        QString path = LoadSuitFile(ini, st->file, QString(), found);
        if (!found)
            throw AppError(QStringLiteral("no suit file at %1").arg(st->file));
        Dataset table(QStringLiteral("suits"));
        TSuite suite;
        st->filled = FillSuitTable(ini, table, suite);
        st->saved = SaveSuits(table, ini, suite, QString(), path);
    };
    op.prepareBaseline = [st] { writeFile(st->file, st->original); };
    op.runBaseline = [st] {
        const QByteArray bytes = readFile(st->file);
        int lines = 0;
        int keys = 0;
        for (QByteArrayView rest(bytes); !rest.isEmpty(); ++lines) {
            qsizetype end = rest.indexOf('\n');
            const QByteArrayView line = end < 0 ? rest : rest.first(end);
            const qsizetype eq = line.indexOf('=');
            if (eq >= 0 && !line.first(eq).trimmed().isEmpty())
                ++keys;
            rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        }
        QSaveFile out(st->file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw AppError(QStringLiteral("cannot write %1").arg(st->file));
        st->baselineLines = lines;
        st->baselineKeys = keys;
    };
    op.describe = [st] {
        // A suit with repeated UseItems or without data is left out of the
        // save and named in its report: every filled suit is one or the other.
        const int leftOut = int(st->saved.report.size());
        QString text = QStringLiteral("%1 suits filled, %2 written, %3 left out; the plain loop "
                                      "split %4 lines, %5 of them keys")
                           .arg(st->filled.rows)
                           .arg(st->saved.written)
                           .arg(leftOut)
                           .arg(st->baselineLines)
                           .arg(st->baselineKeys);
        if (!st->filled.complete || st->filled.rows != st->saved.written + leftOut)
            text += QStringLiteral("  COUNTS DIFFER");
        writeFile(st->file, st->original);
        return text;
    };
    return op;
}
