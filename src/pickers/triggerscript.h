#pragma once
// The double-click trigger of an item and its section in the server's trigger
// script (QFunction-0.txt): a header line "[@StdModeFunc<N>]" followed by the
// script lines up to the next section. These are the rules the trigger editor
// works by, usable and tested without a window.
#include "textfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace TriggerScript {

// Items of StdMode 2 with AniCount 1..255 and of StdMode 31 with AniCount 4..255
// carry a trigger; the editor does not open on any other item.
bool hasTrigger(int stdMode, int aniCount);

// The trigger number: Reserved × 256 + AniCount. Reserved 99 is the exception
// the editor has always looked sections up by: AniCount alone. Every step (the
// lookup, the header rewrite, the conflict check and its message) uses this one
// rule, so what is read, checked and written is the same section.
int number(int reserved, int aniCount);

QString header(int number);  // "[@StdModeFunc" + number + "]"
// The number of a header line ("[@StdModeFunc263]", case and blanks around it
// ignored); nothing when the line is not a header.
std::optional<int> headerNumber(const QString &line);
// The first line that holds a trigger header anywhere in it; -1 when none.
int headerLine(const QStringList &lines);
// Blank lines above the last header of the given number are removed; lines
// with text above it stay.
QStringList memoTrim(const QStringList &memo, int number);
// Whether the script holds the section of the number other than the one loaded:
// lines that are not comments (";") and contain the header (any case) count;
// two or more always conflict, one conflicts unless it is the loaded header.
bool conflicts(const QStringList &script, int number, const QString &loadedHeader);
QString conflictMessage(int number);
// The script with the old section (its header up to the line before the next
// "[@...]" line) replaced by the given lines and one empty line; empty lines at
// the end of what follows are dropped. Without the old section the new one is
// added at the end. Every other line stays as it was.
QStringList rebuild(const QStringList &script, int oldNumber, const QStringList &section);
// Blanks the server's script reader ignores around a line (everything up to " ").
QString trimmed(const QString &line);

}  // namespace TriggerScript

// One opening of the trigger editor on an item: what was loaded, the number the
// section had then and has now, and the new script prepared by "修改".
class TriggerEdit {
public:
    enum class Outcome {
        Unchanged,  // the memo is the loaded section: nothing to do
        Refused,  // message() says why; nothing prepared
        Prepared,  // newScript() is ready for save()
    };

    // False when the item has no trigger: nothing is read then.
    bool open(const QString &scriptFile, int stdMode, int aniCount, int reserved);

    QString scriptFile() const { return m_file; }
    bool scriptExists() const;
    int openingNumber() const { return m_opening; }
    int currentNumber() const { return m_current; }
    int reserved() const { return m_reserved; }
    int aniCount() const { return m_aniCount; }
    int numberFor(int box) const { return TriggerScript::number(m_reserved, box); }
    // The section as read: trimmed non-empty lines, at least the header.
    const QStringList &loadedSection() const { return m_loaded; }

    // The trigger box changed: the memo's first header line names the box's
    // number. False (memo untouched) when the memo has no header line.
    bool rewriteHeader(QStringList &memo, int box);
    // Reads the script now and checks the box's number against it. Throws
    // AppError when the script is missing or unreadable.
    bool CheckFun(int box);

    // "修改": trims the memo, checks its header and the number, reads the script
    // and prepares the new one. trimmedMemo receives the memo as it stands after
    // the trim (for the window to show).
    Outcome prepare(const QStringList &memo, int box, QStringList *trimmedMemo = nullptr);
    QString message() const { return m_message; }
    bool prepared() const { return m_prepared; }
    const QStringList &newScript() const { return m_new.lines; }
    // The memo or the box changed after "修改": what was prepared no longer says
    // what the user sees, so it must be prepared again.
    void discardPrepared() { m_prepared = false; }

    // "保存": writes the prepared script in the encoding it was read with, CR LF,
    // a final line break, atomically. Throws AppError, leaving the file as it
    // is, when nothing is prepared, when the file changed on disk since "修改",
    // or when the write fails.
    void save();

private:
    void readScript();
    Outcome refuse(const QString &text);

    QString m_file;
    int m_opening = -1;
    int m_current = -1;
    int m_reserved = 0;
    int m_aniCount = 0;
    QStringList m_loaded;
    QString m_message;
    TextFile m_script;  // as read by the last check
    QByteArray m_scriptBytes;
    bool m_prepared = false;
    TextFile m_new;
    QByteArray m_preparedFrom;  // the file's bytes the prepared script was built from
};
