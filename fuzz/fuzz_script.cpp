// The trigger script, read and rewritten through the trigger editor:
// - the section reader gives the header first, then only trimmed, non-empty
//   lines that are neither "{" lines nor the line that ends the section, all
//   taken from the file in order;
// - an unchanged memo prepares nothing;
// - a changed memo, once saved, is what the reader reads back; every line of
//   the file the editor did not show stays, in order and once; the file keeps
//   its encoding and, when all its line breaks are alike, their kind; and the
//   saved section does not conflict with itself.
#include "errors.h"
#include "fuzzsupport.h"
#include "helpers.h"
#include "textfile.h"
#include "triggerscript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The positions of the lines the editor shows for a section: its header and
// the non-empty lines after it that do not begin with "{", up to a line that
// begins with "}" or "[@".
QList<int> shownLines(const QStringList &lines, const QString &header)
{
    QList<int> shown;
    int i = 0;
    while (i < lines.size() &&
           TriggerScript::trimmed(lines[i]).compare(header, Qt::CaseInsensitive) != 0)
        ++i;
    if (i == lines.size())
        return shown;
    shown << i;
    for (++i; i < lines.size(); ++i) {
        const QString t = TriggerScript::trimmed(lines[i]);
        if (t.startsWith(u'}') || t.startsWith(QLatin1String("[@")))
            break;
        if (!t.isEmpty() && !t.startsWith(u'{'))
            shown << i;
    }
    return shown;
}

// The lines with text that are not among the shown ones, as written.
QStringList otherLines(const QStringList &lines, const QList<int> &shown)
{
    QStringList out;
    for (int i = 0; i < lines.size(); ++i)
        if (!shown.contains(i) && !TriggerScript::trimmed(lines[i]).isEmpty())
            out << lines[i];
    return out;
}

// "\r\n", "\r" or "\n" when every line break of the text is that one; empty
// when there is none or they differ.
QString uniformBreak(const QString &text)
{
    QString kind;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString b;
        if (text[i] == u'\r')
            b = i + 1 < text.size() && text[i + 1] == u'\n' ? QStringLiteral("\r\n")
                                                            : QStringLiteral("\r");
        else if (text[i] == u'\n')
            b = QStringLiteral("\n");
        else
            continue;
        i += b.size() - 1;
        if (!kind.isEmpty() && kind != b)
            return QString();
        kind = b;
    }
    return kind;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir dir {fuzzTempTemplate()};
    static const QString file = QDir(dir.path()).filePath(QStringLiteral("QFunction-0.txt"));
    // StdMode 2 with AniCount 1 to 4 and Reserved 0: sections 1 to 4.
    const int number = 1 + data[0] % 4;
    const bool dropLast = data[0] & 0x10;
    const QByteArray before = fuzzBytes(data + 1, size - 1);
    writeAll(file, before);

    TextFile old;
    try {
        old = TextFile::fromBytes(before);
    } catch (const AppError &) {
        return 0;  // the reader refuses what does not decode without loss
    }
    const QString header = TriggerScript::header(number);
    QStringList section;
    const bool ended = ReadScriptSection(file, header.mid(1, header.size() - 2), section);
    FUZZ_CHECK(!ended || !section.isEmpty());
    if (!section.isEmpty())
        FUZZ_CHECK(section[0].compare(header, Qt::CaseInsensitive) == 0);
    qsizetype at = 0;
    for (int k = 0; k < section.size(); ++k) {
        const QString &l = section[k];
        FUZZ_CHECK(!l.isEmpty() && l == TriggerScript::trimmed(l) && !l.startsWith(u'{'));
        if (k > 0)
            FUZZ_CHECK(!l.startsWith(u'}') && !l.startsWith(QLatin1String("[@")));
        while (at < old.lines.size() && TriggerScript::trimmed(old.lines[at]) != l)
            ++at;
        FUZZ_CHECK(at < old.lines.size());
        ++at;
    }

    TriggerEdit edit;
    FUZZ_CHECK(edit.open(file, 2, number, 0));
    const QStringList loaded = edit.loadedSection();
    FUZZ_CHECK(loaded == (section.isEmpty() ? QStringList {header} : section));
    FUZZ_CHECK(edit.prepare(loaded, number) == TriggerEdit::Outcome::Unchanged);

    QStringList memo = loaded;
    if (dropLast && memo.size() > 1)
        memo.removeLast();
    else
        memo << QStringLiteral("SENDMSG 6 Korvel");
    if (edit.prepare(memo, number) != TriggerEdit::Outcome::Prepared) {
        FUZZ_CHECK(readAll(file) == before);
        return 0;
    }
    edit.save();

    const TextFile now = TextFile::read(file);
    QStringList reread;
    ReadScriptSection(file, header.mid(1, header.size() - 2), reread);
    FUZZ_CHECK(reread == memo);
    FUZZ_CHECK(otherLines(now.lines, shownLines(now.lines, header)) ==
               otherLines(old.lines, shownLines(old.lines, header)));
    FUZZ_CHECK(now.encoding == old.encoding);
    TextFile::Encoding encoding = TextFile::Encoding::CodePage;
    const QString kind = uniformBreak(TextFile::decodeText(before, encoding));
    if (!kind.isEmpty())
        FUZZ_CHECK(uniformBreak(TextFile::decodeText(readAll(file), encoding)) == kind);
    FUZZ_CHECK(!edit.CheckFun(number));
    return 0;
}
