/*
 * Reads, checks and rewrites the [@StdModeFunc…] sections of the trigger script. The TriggerScript
 * functions work on plain line lists: they build and parse headers, find a section and the lines
 * the editor shows, and test for a clashing header. They also rebuild the whole file text with the
 * memo in place of the old section, while every other line keeps its text and its own line break.
 * TriggerEdit holds one editing session: open loads the section, prepare rereads the file, runs
 * the checks and encodes the new bytes, and save writes those bytes only if the file still holds
 * what prepare read. save requires a successful prepare, and prepare's checks rely on readScript
 * running first through CheckFun.
 */
#include "triggerscript.h"

#include "errors.h"
#include "helpers.h"
#include "textrules.h"
#include "treeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

namespace {
const QString kPrefix = QStringLiteral("[@StdModeFunc");
const QString kNote = QStringLiteral("错误提示：");
}  // namespace

namespace TriggerScript {

bool hasTrigger(int stdMode, int aniCount)
{
    // Example: StdMode 31 with AniCount 3 has no trigger, but with AniCount 4 it has one. Any
    // StdMode other than 2 or 31 never has one.
    if (aniCount > 255)
        return false;
    if (stdMode == 2)
        return aniCount >= 1;
    if (stdMode == 31)
        return aniCount >= 4;
    return false;
}

int number(int reserved, int aniCount)
{
    // Example: reserved 2 with aniCount 10 gives 2 * 256 + 10 = 522. Reserved 99 gives 10, and so
    // does reserved 0.
    return reserved == 99 ? aniCount : reserved * 256 + aniCount;
}

QString header(int number)
{
    // Example: header(522) gives "[@StdModeFunc522]".
    return kPrefix + QString::number(number) + QLatin1Char(']');
}

QString trimmed(const QString &line)
{
    return trimControl(line).toString();
}

std::optional<int> headerNumber(const QString &line)
{
    const QString t = trimmed(line);
    // The prefix is matched after trimming and ignoring case, so " [@stdmodefunc12] " gives 12.
    if (!t.startsWith(kPrefix, Qt::CaseInsensitive) || !t.endsWith(QLatin1Char(']')))
        return std::nullopt;
    const QString digits = t.mid(kPrefix.size(), t.size() - kPrefix.size() - 1);
    if (digits.isEmpty())
        return std::nullopt;
    // Only digits and minus signs pass, so "[@StdModeFunc1 2]" is rejected; toInt then rejects
    // forms such as "1-2".
    for (QChar c : digits)
        if (!c.isDigit() && c != u'-')
            return std::nullopt;
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    return ok ? std::optional<int>(n) : std::nullopt;
}

int headerLine(const QStringList &lines)
{
    // Because the test is containment of the prefix, a header with any number counts, and the
    // first such line wins.
    const QString key = kPrefix.toUpper();
    for (int i = 0; i < lines.size(); ++i)
        if (trimmed(lines.at(i)).toUpper().contains(key))
            return i;
    return -1;
}

QStringList memoTrim(const QStringList &memo, int number)
{
    const QString h = header(number);
    int at = -1;
    // Searching from the end finds the last header with this number, so when the header appears
    // twice the lower copy becomes the start.
    for (int i = int(memo.size()) - 1; i >= 0; --i) {
        if (trimmed(memo.at(i)).compare(h, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return memo;
    QStringList out;
    // Lines above that header survive only if they are not blank, and every line from the header
    // on stays. Example: ["", "[@StdModeFunc5]", "", "A"] with number 5 gives ["[@StdModeFunc5]",
    // "", "A"].
    for (int i = 0; i < memo.size(); ++i)
        if (i >= at || !trimmed(memo.at(i)).isEmpty())
            out << memo.at(i);
    return out;
}

bool conflicts(const QStringList &script, int number, const QString &loadedHeader)
{
    const QString key = header(number).toUpper();
    int found = 0;
    QString match;
    for (const QString &line : script) {
        const QString t = trimmed(line);
        // Blank lines and lines starting with ; are skipped. The containment test uses the raw
        // line, so a header with other text on the same line also counts.
        if (t.isEmpty() || t.startsWith(u';') || !line.toUpper().contains(key))
            continue;
        // Two or more lines naming the number always count as a clash.
        if (++found > 1)
            return true;
        match = t;
    }
    // A single match clashes only if it is not the loaded header. Example: the loaded header is
    // "[@StdModeFunc5]", the number is changed to 6, and the file holds one "[@StdModeFunc6]":
    // that is a clash. With no match at all, the number is free.
    return found == 1 && match.compare(trimmed(loadedHeader), Qt::CaseInsensitive) != 0;
}

QString conflictMessage(int number)
{
    return QStringLiteral("提示：该") + header(number) + QStringLiteral("段已存在!");
}

QList<Line> splitLines(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        // A \r followed directly by \n is one break; a lone \r or a lone \n is also one break.
        const qsizetype breakLength = c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n' ? 2 : 1;
        lines.append(Line {text.mid(start, i - start), text.mid(i, breakLength)});
        i += breakLength - 1;
        start = i + 1;
    }
    // Example: "a\r\nb\nc" gives ("a", "\r\n"), ("b", "\n") and ("c", ""). Text that ends in a
    // break adds no empty last line, and empty text gives no lines.
    if (start < n)
        lines.append(Line {text.mid(start), QString()});
    return lines;
}

Section locate(const QStringList &lines, int number)
{
    Section section;
    const QString h = header(number);
    qsizetype i = 0;
    // Only a line equal to the header after trimming, ignoring case, starts a section, and the
    // first such line is used.
    while (i < lines.size() && trimmed(lines.at(i)).compare(h, Qt::CaseInsensitive) != 0)
        ++i;
    if (i == lines.size())
        return section;
    section.header = int(i);
    section.shown << int(i);
    for (++i; i < lines.size(); ++i) {
        const QString t = trimmed(lines.at(i));
        // The section ends at the first line starting with } or with another [@ header. Blank
        // lines and lines starting with { lie inside it but are not shown.
        if (t.startsWith(u'}') || t.startsWith(QStringLiteral("[@")))
            break;
        if (!t.isEmpty() && !t.startsWith(u'{'))
            section.shown << int(i);
    }
    return section;
}

namespace {

    // A line of the rewritten script: a line of the old one (its index) or a
    // line of the memo (its text).
    struct Piece {
        // A source of -1 means text is written; a default Piece is therefore a blank line.
        int source = -1;
        QString text;
    };

    // Beyond this many cells the table of common lines is not built and the lines
    // between the common start and end count as replaced one by one: still every
    // unshown line kept, only less exact about where a changed line goes.
    constexpr qint64 kMaxCommonCells = qint64(1) << 22;

    // Pairs (line of a, line of b) of equal lines, in order, as many as can be.
    QList<std::pair<int, int>> commonLines(const QStringList &a, const QStringList &b)
    {
        const int n = int(a.size());
        const int m = int(b.size());
        // Equal leading and trailing lines are paired directly, which keeps the table small when
        // only the middle of a section changed.
        int head = 0;
        while (head < n && head < m && a.at(head) == b.at(head))
            ++head;
        int tail = 0;
        while (tail < n - head && tail < m - head && a.at(n - 1 - tail) == b.at(m - 1 - tail))
            ++tail;
        QList<std::pair<int, int>> pairs;
        for (int i = 0; i < head; ++i)
            pairs.append({i, i});
        const int rn = n - head - tail;
        const int rm = m - head - tail;
        // The cell count is computed in 64 bits before the vector is made. If it is too large, or
        // either middle part is empty, the middle gets no pairs.
        if (rn > 0 && rm > 0 && qint64(rn + 1) * (rm + 1) <= kMaxCommonCells) {
            std::vector<int> length(size_t(rn + 1) * size_t(rm + 1), 0);
            auto at = [&](int i, int j) -> int & { return length[size_t(i) * size_t(rm + 1) + j]; };
            // at(i, j) is the length of the longest common run of a[head+i..] and b[head+j..], and
            // the table is filled from the end backwards.
            for (int i = rn - 1; i >= 0; --i)
                for (int j = rm - 1; j >= 0; --j)
                    at(i, j) = a.at(head + i) == b.at(head + j)
                                   ? at(i + 1, j + 1) + 1
                                   : std::max(at(i + 1, j), at(i, j + 1));
            // The walk follows the table, and when skipping a line on either side keeps the same
            // length, it advances in a.
            for (int i = 0, j = 0; i < rn && j < rm;) {
                if (a.at(head + i) == b.at(head + j)) {
                    pairs.append({head + i, head + j});
                    ++i;
                    ++j;
                } else if (at(i + 1, j) >= at(i, j + 1)) {
                    ++i;
                } else {
                    ++j;
                }
            }
        }
        // Tail pairs come last, so the list stays in increasing order of both indexes.
        for (int k = tail; k > 0; --k)
            pairs.append({n - k, m - k});
        return pairs;
    }

    // The memo's lines as the server reads them: a pasted line that holds a line
    // break is as many lines; a line break typed after the last line is no line.
    QStringList memoLines(const QStringList &given)
    {
        QStringList memo;
        for (const QString &line : given) {
            if (!line.contains(u'\r') && !line.contains(u'\n')) {
                memo << line;
                continue;
            }
            const QList<Line> parts = splitLines(line);
            for (const Line &part : parts)
                memo << part.text;
            // A part that ended with a break adds an empty line after it: "x\n" gives "x" and "".
            if (parts.isEmpty() || !parts.last().end.isEmpty())
                memo << QString();
        }
        // Trailing blank lines are removed, so blank lines at the end of the memo never reach the
        // file.
        while (!memo.isEmpty() && trimmed(memo.last()).isEmpty())
            memo.removeLast();
        return memo;
    }

    // The memo read as an edit of a section's shown lines: lines in both stay as
    // the file has them (with their indentation); between two such lines, the
    // changed ones take the places of the ones they replace, in order. Indexed by
    // the file's line: what becomes of it and what is written before and after it.
    class SectionEdit {
    public:
        SectionEdit(const QStringList &lines, const Section &section, const QStringList &memo)
            : m_section(section), m_memo(memo), m_count(size_t(lines.size())),
              m_fate(m_count, Keep), m_replacement(m_count), m_before(m_count), m_after(m_count)
        {
            // Shown lines are compared trimmed, so a memo line without the file's indentation
            // still matches, and the file keeps its indented text.
            for (int k : section.shown)
                m_shown << trimmed(lines.at(k));
            int i = 0;
            int j = 0;
            for (const auto &[si, mj] : commonLines(m_shown, memo)) {
                // Each gap between two common pairs is one hunk, and the final call covers
                // whatever follows the last pair.
                hunk(i, si, j, mj);
                i = si + 1;
                j = mj + 1;
            }
            hunk(i, int(m_shown.size()), j, int(memo.size()));
        }

        QList<Piece> pieces() const
        {
            QList<Piece> out;
            // Lines outside section.shown keep the fate Keep, so braces, blank lines and
            // everything outside the section are copied in place unchanged.
            for (size_t k = 0; k < m_count; ++k) {
                for (const QString &line : m_before[k])
                    out.append(Piece {-1, line});
                if (m_fate[k] == Keep)
                    out.append(Piece {int(k), {}});
                else if (m_fate[k] == Replace)
                    out.append(Piece {-1, m_replacement[k]});
                for (const QString &line : m_after[k])
                    out.append(Piece {-1, line});
            }
            return out;
        }

    private:
        enum Fate : char { Keep, Replace, Drop };

        size_t fileLine(int shownIndex) const { return size_t(m_section.shown.at(shownIndex)); }

        // Shown lines [i0, i1) became memo lines [j0, j1).
        void hunk(int i0, int i1, int j0, int j1)
        {
            // Example: with shown [H, A, B] and memo [H, A2], H pairs with H, then hunk(1, 3, 1,
            // 2) replaces A with A2 and drops B. With shown [H, A] and memo [H, A, C], hunk(2, 2,
            // 2, 3) adds C after A.
            const int dropped = i1 - i0;
            const int added = j1 - j0;
            if (dropped > 0) {
                for (int t = 0; t < dropped; ++t) {
                    const size_t k = fileLine(i0 + t);
                    if (t < added) {
                        m_fate[k] = Replace;
                        m_replacement[k] = m_memo.at(j0 + t);
                    } else {
                        m_fate[k] = Drop;
                    }
                }
                // Memo lines beyond the replaced ones go after the last replaced line, in memo
                // order.
                for (int t = dropped; t < added; ++t)
                    m_after[fileLine(i1 - 1)] << m_memo.at(j0 + t);
            } else if (added > 0) {
                // Before the next line kept (inside a "{" block that line is in),
                // or after the last one when none follows (before the blank lines
                // and the "}" that close the section).
                if (i1 < m_shown.size())
                    m_before[fileLine(i1)] << m_memo.mid(j0, added);
                else
                    m_after[fileLine(i0 - 1)] << m_memo.mid(j0, added);
            }
        }

        // These are references, so a SectionEdit must not outlive the section and memo it was
        // built from; plan calls pieces on it at once.
        const Section &m_section;
        const QStringList &m_memo;
        QStringList m_shown;
        const size_t m_count;
        std::vector<Fate> m_fate;
        std::vector<QString> m_replacement;
        std::vector<QStringList> m_before;
        std::vector<QStringList> m_after;
    };

    QList<Piece> plan(const QStringList &lines, int oldNumber, const QStringList &given)
    {
        const QStringList memo = memoLines(given);
        const Section section = locate(lines, oldNumber);
        if (section.header >= 0)
            return SectionEdit(lines, section, memo).pieces();
        // No section yet: the file stays whole and the memo becomes a section at its end.
        const int n = int(lines.size());
        QList<Piece> out;
        for (int k = 0; k < n; ++k)
            out.append(Piece {k, {}});
        // A blank line separates the new section from a last line that is not blank; an empty file
        // gets no blank line.
        if (n > 0 && !trimmed(lines.last()).isEmpty())
            out.append(Piece {});
        for (const QString &line : memo)
            out.append(Piece {-1, line});
        return out;
    }

    QString dominantBreak(const QList<Line> &lines)
    {
        qsizetype crlf = 0;
        qsizetype lf = 0;
        qsizetype cr = 0;
        for (const Line &line : lines) {
            if (line.end == u"\r\n")
                ++crlf;
            else if (line.end == u"\n")
                ++lf;
            else if (line.end == u"\r")
                ++cr;
        }
        // Ties favour \r\n. With three \n and three \r\n breaks the result is \r\n, and a text
        // with no breaks also gets \r\n.
        if (lf > crlf && lf >= cr)
            return QStringLiteral("\n");
        if (cr > crlf && cr > lf)
            return QStringLiteral("\r");
        return QStringLiteral("\r\n");
    }

}  // namespace

QStringList rebuild(const QStringList &script, int oldNumber, const QStringList &section)
{
    QStringList out;
    for (const Piece &piece : plan(script, oldNumber, section))
        out << (piece.source >= 0 ? script.at(piece.source) : piece.text);
    return out;
}

QString rebuildText(const QString &text, int oldNumber, const QStringList &section)
{
    const QList<Line> lines = splitLines(text);
    QStringList texts;
    texts.reserve(lines.size());
    for (const Line &line : lines)
        texts << line.text;
    const QList<Piece> pieces = plan(texts, oldNumber, section);
    const QString written = dominantBreak(lines);
    // An empty file counts as ending in a break, so its new text ends with one.
    const bool finalBreak = lines.isEmpty() || !lines.last().end.isEmpty();
    QString out;
    out.reserve(text.size() + 64);
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        const Piece &piece = pieces.at(p);
        const Line *old = piece.source >= 0 ? &lines.at(piece.source) : nullptr;
        out += old ? old->text : piece.text;
        // Only the very last piece may go without a break, and only when the old file ended
        // without one.
        if (p + 1 == pieces.size() && !finalBreak)
            break;
        // The old last line without a break may now have lines after it.
        out += old && !old->end.isEmpty() ? old->end : written;
    }
    return out;
}

}  // namespace TriggerScript

bool TriggerEdit::open(const QString &scriptFile, int stdMode, int aniCount, int reserved)
{
    m_file = scriptFile;
    // Every field is reset first, so an open that fails leaves nothing behind from an earlier
    // item.
    m_opening = m_current = -1;
    m_reserved = reserved;
    m_aniCount = aniCount;
    m_loaded.clear();
    m_loadedFromFile = false;
    m_message.clear();
    m_prepared = false;
    if (!TriggerScript::hasTrigger(stdMode, aniCount))
        return false;
    const int n = numberFor(aniCount);
    ReadScriptSection(scriptFile, QStringLiteral("@StdModeFunc") + QString::number(n), m_loaded);
    // m_loadedFromFile tells sectionAsLoaded whether the file is expected to hold the section at
    // all.
    m_loadedFromFile = !m_loaded.isEmpty();
    if (m_loaded.isEmpty())
        m_loaded << TriggerScript::header(n);
    m_opening = m_current = n;
    return true;
}

bool TriggerEdit::scriptExists() const
{
    return QFileInfo(m_file).isFile();
}

bool TriggerEdit::rewriteHeader(QStringList &memo, int box)
{
    const int at = TriggerScript::headerLine(memo);
    if (at < 0)
        return false;
    // m_current follows the box, so the memoTrim in prepare looks for the new header.
    m_current = numberFor(box);
    memo[at] = TriggerScript::header(m_current);
    return true;
}

void TriggerEdit::readScript()
{
    if (!scriptExists())
        throw AppError(QStringLiteral("脚本文件不存在：%1").arg(QDir::toNativeSeparators(m_file)));
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开文件：%1（%2）")
                           .arg(QDir::toNativeSeparators(m_file), f.errorString()));
    // The raw bytes are kept for save's check that the file is unchanged, and the same m_encoding
    // is later handed to encodeText in prepare.
    m_scriptBytes = f.readAll();
    m_scriptText = TextFile::decodeText(m_scriptBytes, m_encoding, m_file);
    m_scriptLines.clear();
    for (TriggerScript::Line &line : TriggerScript::splitLines(m_scriptText))
        m_scriptLines << std::move(line.text);
}

bool TriggerEdit::CheckFun(int box)
{
    readScript();
    // The first loaded line is the header that open read or made; a single match of exactly that
    // header is not a clash.
    return TriggerScript::conflicts(m_scriptLines, numberFor(box), m_loaded.value(0));
}

bool TriggerEdit::sectionAsLoaded() const
{
    const TriggerScript::Section section = TriggerScript::locate(m_scriptLines, m_opening);
    // If the file has no such section, it still matches only when no section was loaded from it.
    if (section.header < 0)
        return !m_loadedFromFile;
    // Every shown line, trimmed, must equal the loaded line at the same position.
    if (!m_loadedFromFile || section.shown.size() != m_loaded.size())
        return false;
    for (qsizetype i = 0; i < section.shown.size(); ++i)
        if (TriggerScript::trimmed(m_scriptLines.at(section.shown.at(i))) != m_loaded.at(i))
            return false;
    return true;
}

TriggerEdit::Outcome TriggerEdit::refuse(const QString &text)
{
    m_message = text;
    m_prepared = false;
    return Outcome::Refused;
}

TriggerEdit::Outcome TriggerEdit::prepare(const QStringList &memo, int box,
                                          QStringList *trimmedMemo)
{
    m_prepared = false;
    m_message.clear();
    if (trimmedMemo)
        *trimmedMemo = memo;
    // Letter case is ignored, so a memo that differs only in case counts as unchanged.
    if (memo.join(u'\n').compare(m_loaded.join(u'\n'), Qt::CaseInsensitive) == 0)
        return Outcome::Unchanged;

    const QStringList lines = TriggerScript::memoTrim(memo, m_current);
    if (trimmedMemo)
        *trimmedMemo = lines;
    const std::optional<int> n = TriggerScript::headerNumber(lines.value(0));
    if (!n)
        return refuse(
            kNote +
            QStringLiteral("第一行必须是段头%1，未作修改").arg(TriggerScript::header(m_current)));
    // m_current takes the memo header's number even if the next check refuses.
    m_current = *n;
    // The section is written under the header's number and the item keeps the
    // box's number: the two must name the same section.
    if (*n != numberFor(box))
        return refuse(kNote + QStringLiteral("段头%1与触发号%2（%3）不一致，未作修改")
                                  .arg(TriggerScript::header(*n))
                                  .arg(box)
                                  .arg(TriggerScript::header(numberFor(box))));
    try {
        // CheckFun runs readScript, which fills m_scriptLines, m_scriptText and m_scriptBytes.
        // sectionAsLoaded and rebuildText below depend on those, so this call must stay first.
        if (CheckFun(box))
            return refuse(TriggerScript::conflictMessage(numberFor(box)));
        if (!sectionAsLoaded())
            return refuse(kNote + QStringLiteral("脚本文件中的%1段在打开之后已被改动，未作修改；"
                                                 "请取消后重新打开")
                                      .arg(TriggerScript::header(m_opening)));
        // The old section is found under m_opening, the number at open, even when the header now
        // names another number.
        const QString text = TriggerScript::rebuildText(m_scriptText, m_opening, lines);
        // A character the file's encoding cannot hold refuses here.
        m_newBytes = TextFile::encodeText(text, m_encoding);
        m_newLines.clear();
        for (TriggerScript::Line &line : TriggerScript::splitLines(text))
            m_newLines << std::move(line.text);
    } catch (const AppError &e) {
        return refuse(kNote + e.text());
    }
    // save compares the file against the bytes that prepare read here.
    m_preparedFrom = m_scriptBytes;
    m_prepared = true;
    return Outcome::Prepared;
}

void TriggerEdit::save(const QString &serverRoot)
{
    if (!m_prepared)
        throw AppError(QStringLiteral("请先点击“修改”"));
    // The guard runs before the file is touched.
    TreeGuard::require(serverRoot, m_file);
    QFile f(m_file);
    QByteArray now;
    // If the file cannot be opened, now stays empty.
    if (f.open(QIODevice::ReadOnly))
        now = f.readAll();
    // A change to the file since prepare, or a deleted file, clears the prepared state, so "修改"
    // must be pressed again before saving.
    if (!f.exists() || now != m_preparedFrom) {
        m_prepared = false;
        throw AppError(QStringLiteral("脚本文件在“修改”之后已被改动，未保存；请重新点击“修改”"));
    }
    f.close();
    // Nothing of the file changes: its bytes and its time stay as they are.
    if (m_newBytes == now)
        return;
    TextFile::writeBytes(m_file, m_newBytes);
}
