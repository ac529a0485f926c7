/*
 * Builds what a preview shows from the files a run read: a lookup of files by a key that follows
 * how the file system compares names, each file's outcome and the totals over all files, the check
 * that a file still holds what the preview read, and the side-by-side rows with each rate line's
 * chance. find only sees files added through add, because m_index holds their positions in files.
 * count uses PreviewRows, which decodes the old and new bytes as the run does.
 */
#include "runpreview.h"

#include "changerate_p.h"
#include "errors.h"

#include <QStringDecoder>
#include <cmath>

namespace {

// The key of a file in a preview: its name relative to the drop-rate folder,
// as the file system compares names.
QString keyOf(const QString &rel)
{
#ifdef Q_OS_WIN
    // On Windows names that differ only in letter case are one file, so "Drop/A.txt" and
    // "drop/a.txt" share a key.
    return rel.toLower();
#else
    return rel;
#endif
}

// A file's lines as the run reads them; one that does not decode (a file the
// run refuses) is shown with replacement characters.
QStringList linesOf(const QByteArray &bytes)
{
    try {
        return TextFile::fromBytes(bytes).lines;
    } catch (const AppError &) {
    }
    // A file the run refuses is decoded with the run's code page, or as Latin-1 if that codec is
    // unknown. CRLF and lone CR both become LF, so the line numbers match the run's.
    QStringDecoder decode(TextFile::codePageName().constData());
    QString text = decode.isValid() ? decode(bytes) : QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A final LF ends the last line rather than starting an empty one.
    if (text.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

// Four significant digits, no exponent, no zeros at the end: "0.6667", "33.33", "100".
QString percent(double p)
{
    int decimals = 2;
    if (p > 0)
        decimals = qBound(0, 3 - int(std::floor(std::log10(p))), 10);
    QString text = QString::number(p, 'f', decimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

}  // namespace

PreviewFile::Outcome PreviewFile::outcome() const
{
    if (refused)
        return Outcome::Refused;
    // A written file changes when it is new or its bytes differ; an unwritten one is refused only
    // when held back.
    if (writes > 0)
        return (!existed || newBytes != oldBytes) ? Outcome::Changes : Outcome::Unchanged;
    return heldBack ? Outcome::Refused : Outcome::Unchanged;
}

const PreviewFile *RunPreview::find(const QString &rel) const
{
    const auto it = m_index.constFind(keyOf(rel));
    return it == m_index.cend() ? nullptr : &files.at(*it);
}

PreviewFile *RunPreview::find(const QString &rel)
{
    const auto it = m_index.constFind(keyOf(rel));
    return it == m_index.cend() ? nullptr : &files[*it];
}

PreviewFile &RunPreview::add(const QString &rel)
{
    // The position is taken before the append. Adding a key again points it at the newer entry.
    m_index.insert(keyOf(rel), files.size());
    files.append(PreviewFile());
    files.last().rel = rel;
    return files.last();
}

void RunPreview::count()
{
    filesChanged = filesUnchanged = filesRefused = linesChanged = linesRefused = 0;
    for (PreviewFile &f : files) {
        // The batch add's lines are whole new lines: counted as the view shows them.
        if (run.kind == JournalKind::BatchAdd && f.writes > 0) {
            f.linesChanged = 0;
            for (const PreviewRow &row : PreviewRows(f))
                f.linesChanged += row.changed ? 1 : 0;
        }
        switch (f.outcome()) {
        case PreviewFile::Outcome::Changes: ++filesChanged; break;
        case PreviewFile::Outcome::Unchanged: ++filesUnchanged; break;
        case PreviewFile::Outcome::Refused: ++filesRefused; break;
        }
        linesChanged += f.linesChanged;
        linesRefused += f.linesRefused;
    }
}

QString RunContext::changedSincePreview(const QString &rel,
                                        const std::optional<QByteArray> &now) const
{
    const PreviewFile *seen = shown ? shown->find(rel) : nullptr;
    // A file the preview did not list, or found absent, counts as unchanged only while it is still
    // absent.
    const bool same = seen ? (seen->existed ? now && *now == seen->oldBytes : !now) : !now;
    return same ? QString() : QString::fromUtf16(kChangedSincePreview);
}

QString RateChanceText(QStringView line)
{
    double num = 0, den = 0;
    if (!RateLines::rate(line, num, den))
        return QString();
    const QString fraction = QString::number(num, 'g', 12) + u'/' + QString::number(den, 'g', 12);
    // With no positive denominator or with a negative numerator, only the fraction is shown, so no
    // division by zero happens.
    if (!(den > 0) || num < 0)
        return fraction;
    return fraction + QStringLiteral("（") + percent(num / den * 100) + QStringLiteral("%）");
}

QList<PreviewRow> PreviewRows(const PreviewFile &file)
{
    const QStringList before = file.existed ? linesOf(file.oldBytes) : QStringList();
    // An unwritten file shows its old lines on both sides, so none of its rows is changed.
    const QStringList after = file.writes > 0 ? linesOf(file.newBytes) : before;
    const qsizetype n = qMax(before.size(), after.size());
    QList<PreviewRow> rows;
    rows.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        PreviewRow row;
        if (i < before.size()) {
            row.oldNumber = int(i + 1);
            row.oldText = before.at(i);
            row.oldRate = RateChanceText(row.oldText);
        }
        if (i < after.size()) {
            row.newNumber = int(i + 1);
            row.newText = after.at(i);
            row.newRate = RateChanceText(row.newText);
        }
        row.changed = row.oldNumber == 0 || row.newNumber == 0 || row.oldText != row.newText;
        row.rateChanged = row.changed && row.oldRate != row.newRate;
        // refusedLines holds old-side line numbers, so only rows with an old line can be refused.
        row.refused = row.oldNumber != 0 && file.refusedLines.contains(row.oldNumber);
        rows.append(std::move(row));
    }
    return rows;
}
