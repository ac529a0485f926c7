#include "triggerscript.h"

#include "errors.h"
#include "helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kPrefix = QStringLiteral("[@StdModeFunc");
const QString kNote = QStringLiteral("错误提示：");
}  // namespace

namespace TriggerScript {

bool hasTrigger(int stdMode, int aniCount)
{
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
    return reserved == 99 ? aniCount : reserved * 256 + aniCount;
}

QString header(int number)
{
    return kPrefix + QString::number(number) + QLatin1Char(']');
}

QString trimmed(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && line.at(end - 1).unicode() <= 0x20)
        --end;
    return line.mid(begin, end - begin);
}

std::optional<int> headerNumber(const QString &line)
{
    const QString t = trimmed(line);
    if (!t.startsWith(kPrefix, Qt::CaseInsensitive) || !t.endsWith(QLatin1Char(']')))
        return std::nullopt;
    const QString digits = t.mid(kPrefix.size(), t.size() - kPrefix.size() - 1);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits)
        if (!c.isDigit() && c != u'-')
            return std::nullopt;
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    return ok ? std::optional<int>(n) : std::nullopt;
}

int headerLine(const QStringList &lines)
{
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
    for (int i = int(memo.size()) - 1; i >= 0; --i) {
        if (trimmed(memo.at(i)).compare(h, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return memo;
    QStringList out;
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
        if (t.isEmpty() || t.startsWith(u';') || !line.toUpper().contains(key))
            continue;
        if (++found > 1)
            return true;
        match = t;
    }
    return found == 1 && match.compare(trimmed(loadedHeader), Qt::CaseInsensitive) != 0;
}

QString conflictMessage(int number)
{
    return QStringLiteral("提示：该") + header(number) + QStringLiteral("段已存在!");
}

QStringList rebuild(const QStringList &script, int oldNumber, const QStringList &section)
{
    const QString oldHeader = header(oldNumber);
    bool inside = false;
    bool past = false;
    QStringList head;
    QStringList tail;
    for (const QString &line : script) {
        if (!inside && trimmed(line).compare(oldHeader, Qt::CaseInsensitive) == 0) {
            inside = true;
            continue;
        }
        if (inside && !past && line.contains(QStringLiteral("[@")) && line.contains(u']'))
            past = true;
        if (!inside)
            head << line;
        else if (past)
            tail << line;
    }
    while (!tail.isEmpty() && trimmed(tail.last()).isEmpty())
        tail.removeLast();
    return head + section + QStringList {QString()} + tail;
}

}  // namespace TriggerScript

bool TriggerEdit::open(const QString &scriptFile, int stdMode, int aniCount, int reserved)
{
    m_file = scriptFile;
    m_opening = m_current = -1;
    m_reserved = reserved;
    m_aniCount = aniCount;
    m_loaded.clear();
    m_message.clear();
    m_prepared = false;
    if (!TriggerScript::hasTrigger(stdMode, aniCount))
        return false;
    const int n = numberFor(aniCount);
    ReadScriptSection(scriptFile, QStringLiteral("@StdModeFunc") + QString::number(n), m_loaded);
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
    m_scriptBytes = f.readAll();
    m_script = TextFile::fromBytes(m_scriptBytes);
}

bool TriggerEdit::CheckFun(int box)
{
    readScript();
    return TriggerScript::conflicts(m_script.lines, numberFor(box), m_loaded.value(0));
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
    m_current = *n;
    // The section is written under the header's number and the item keeps the
    // box's number: the two must name the same section.
    if (*n != numberFor(box))
        return refuse(kNote + QStringLiteral("段头%1与触发号%2（%3）不一致，未作修改")
                                  .arg(TriggerScript::header(*n))
                                  .arg(box)
                                  .arg(TriggerScript::header(numberFor(box))));
    try {
        if (CheckFun(box))
            return refuse(TriggerScript::conflictMessage(numberFor(box)));
        m_new = m_script;
        m_new.lines = TriggerScript::rebuild(m_script.lines, m_opening, lines);
        m_new.finalLineBreak = true;
        m_new.toBytes();  // a character the file's encoding cannot hold refuses here
    } catch (const AppError &e) {
        return refuse(kNote + e.text());
    }
    m_preparedFrom = m_scriptBytes;
    m_prepared = true;
    return Outcome::Prepared;
}

void TriggerEdit::save()
{
    if (!m_prepared)
        throw AppError(QStringLiteral("请先点击“修改”"));
    QFile f(m_file);
    QByteArray now;
    if (f.open(QIODevice::ReadOnly))
        now = f.readAll();
    if (!f.exists() || now != m_preparedFrom) {
        m_prepared = false;
        throw AppError(QStringLiteral("脚本文件在“修改”之后已被改动，未保存；请重新点击“修改”"));
    }
    f.close();
    m_new.write(m_file);
}
