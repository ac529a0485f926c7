#pragma once
// The journal's text form, shared by its writer and its reader.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>

struct JournalRun;

namespace JournalText {

// The first line names the format; the format decides the hash. The first
// journals hashed byte by byte (FNV-1a); they are still read, and a run they
// began goes on with their hash. The third added included files written once
// for several include lines, undone writes and entries to do again; the
// fourth the archives of old bytes, removed files and the restore runs.
inline const QByteArray kMagic = QByteArrayLiteral("KORVEL-DROPRATE-JOURNAL\t4");
inline const QByteArray kMagicV3 = QByteArrayLiteral("KORVEL-DROPRATE-JOURNAL\t3");
// The hash field of a write that removes the file.
inline const QByteArray kAbsentHash = QByteArrayLiteral("absent");
enum class HashKind { Fnv1a = 1, Words = 2 };
std::optional<HashKind> formatOf(QByteArrayView firstLine);

// Fields are separated by TAB and entries by LF: those, every other control
// character and "%" itself are written as %XX, so any name or line survives.
void appendEscaped(QByteArray &out, QStringView text);
QByteArray escaped(const QString &text);
// False when the field is not one the writer could have written.
bool unescaped(const QByteArray &field, QString &text);

void appendNumber(QByteArray &out, quint64 value, int base = 10);

// Size and a 64-bit hash of bytes, as "size-hash".
void appendHash(QByteArray &out, QByteArrayView bytes, HashKind kind);
QByteArray hashOf(QByteArrayView bytes, HashKind kind);

QByteArray line(std::initializer_list<QByteArray> fields);

// The root as journals compare it (separators, a trailing one, letter case on Windows).
QString normalRoot(const QString &root);

// The path of a journal entry's file; empty when it would leave the drop-rate folder.
QString insidePath(const QString &root, const QString &rel);

// The header of a journal's lines from line i (after the format line) up to
// "run"; i ends after it. False when it is not one the writer could have written.
bool parseHeader(const QList<QByteArray> &lines, qsizetype &i, JournalRun &run);

// A short tag of the root for file names (journals of different roots).
QByteArray rootTag(const QString &root);

// The archive file names a journal's text names ("archive" lines).
QStringList archivesNamed(const QByteArray &journalText);

}  // namespace JournalText
