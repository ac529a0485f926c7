// The suit list: load and fill the suit table, then save it, against a plain
// INI round trip written here: decode from GBK, sections of key/value pairs in
// containers, joined back with CR LF, encoded and written through QSaveFile.
#include "benchcontext.h"

#include "dataset.h"
#include "errors.h"
#include "suitfile.h"
#include "suitini.h"
#include "suittable.h"
#include "viewloan.h"

#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <utility>
#include <vector>

namespace {

struct PlainIniCounts {
    int sections = 0;
    int keys = 0;
    qint64 bytes = 0;
};

// What a program without the suit list's own rules does: every line trimmed,
// "[name]" opens a section, the first "=" splits key from value, anything else
// (blank lines, comments) is not kept.
PlainIniCounts plainIniRoundTrip(const QString &file)
{
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> entries;
    };
    QStringDecoder decoder("GBK");
    const QString text = decoder.decode(readFile(file));
    if (decoder.hasError())
        throw AppError(QStringLiteral("%1 is not GBK text").arg(file));
    std::vector<Section> sections(1);  // lines before the first header
    for (QStringView rest(text); !rest.isEmpty();) {
        const qsizetype end = rest.indexOf(u'\n');
        const QStringView line = (end < 0 ? rest : rest.first(end)).trimmed();
        rest = end < 0 ? QStringView() : rest.sliced(end + 1);
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            sections.push_back({line.sliced(1, line.size() - 2).toString(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            sections.back().entries.emplace_back(line.first(eq).trimmed().toString(),
                                                 line.sliced(eq + 1).trimmed().toString());
    }

    QString out;
    out.reserve(text.size());
    PlainIniCounts counts;
    const QLatin1StringView crlf("\r\n");
    for (const Section &section : sections) {
        if (section.name.isEmpty() && section.entries.empty())
            continue;
        out += u'[' + section.name + u']' + crlf;
        for (const auto &[key, value] : section.entries)
            out += key + u'=' + value + crlf;
        out += crlf;
        ++counts.sections;
        counts.keys += int(section.entries.size());
    }
    QStringEncoder encoder("GBK");
    const QByteArray bytes = encoder.encode(out);
    QSaveFile save(file);
    if (!save.open(QIODevice::WriteOnly) || save.write(bytes) != bytes.size() || !save.commit())
        throw AppError(QStringLiteral("cannot write %1").arg(file));
    counts.bytes = bytes.size();
    return counts;
}

}  // namespace

BenchOperation suitsOperation(BenchContext &ctx)
{
    struct State {
        QString file;
        QByteArray original;
        SuitFillResult filled;
        SuitSaveResult saved;
        PlainIniCounts plain;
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
        // The view as the tab has it: open and empty, lent while the fill
        // puts the rows into its table, reading them once on return.
        Dataset table(QStringLiteral("suits"));
        makeSuitTable(table);
        table.open();
        TSuite suite;
        {
            ViewLoan loan(table);
            loan.rereadOnReturn();
            st->filled = FillSuitTable(ini, table.table(), suite);
        }
        // The save button lends the view as well, and the cursor ends on the
        // last suit written.
        ViewLoan loan(table, {.search = true});
        st->saved = SaveSuits(table.table(), ini, suite, QString(), path);
        if (st->saved.lastWritten >= 0)
            loan.returnTo(table.table().bookmark(st->saved.lastWritten));
    };
    op.prepareBaseline = [st] { writeFile(st->file, st->original); };
    op.runBaseline = [st] { st->plain = plainIniRoundTrip(st->file); };
    op.describe = [st] {
        // A suit with repeated UseItems or without data is left out of the
        // save and named in its report: every filled suit is one or the other.
        const int leftOut = int(st->saved.report.size());
        QString text = QStringLiteral("%1 suits filled, %2 written, %3 left out; the plain INI "
                                      "round trip held %4 sections with %5 keys, wrote %6 bytes")
                           .arg(st->filled.rows)
                           .arg(st->saved.written)
                           .arg(leftOut)
                           .arg(st->plain.sections)
                           .arg(st->plain.keys)
                           .arg(st->plain.bytes);
        if (!st->filled.complete || st->filled.rows != st->saved.written + leftOut ||
            st->plain.sections < st->filled.rows)
            text += QStringLiteral("  COUNTS DIFFER");
        writeFile(st->file, st->original);
        return text;
    };
    return op;
}
