#pragma once
// The double-click trigger of an item and its section in the server's trigger
// script (QFunction-0.txt): a header line "[@StdModeFunc<N>]" followed by the
// script lines up to the next section. These are the rules the trigger editor
// works by, usable and tested without a window.
#include "textfile.h"

#include <QByteArray>
#include <QList>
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
// One line of a script with the break that ended it: "\r\n", "\n", "\r", or
// nothing for a last line without one.
struct Line {
    QString text;
    QString end;
};
// Splits where the server's reader splits (CR LF, CR or LF); joining the lines
// with their own breaks gives the text back.
QList<Line> splitLines(const QString &text);

// Where a section lies in a script, as the editor reads it: the index of its
// header line (the first line that is the header, any case; -1 when none) and
// the indices of the lines the editor shows, header first: the non-empty lines
// after it that do not begin with "{", up to a line that begins with "}" or "[@".
struct Section {
    int header = -1;
    QList<int> shown;
};
Section locate(const QStringList &lines, int number);

// The script with the lines the editor showed of the old section replaced by
// the given lines, as an edit of them: a line still in the section keeps its
// own text and place, a changed line takes the place of the one it replaces,
// added lines go beside their neighbours. Every line the editor did not show
// (blank lines, "{" lines, the "}" line and all after it up to the next
// section, every other section, comments) stays where it was, once. A given
// line that holds a line break counts as the lines it makes; blank lines at
// the end of the given lines are not written. Without the old section the new
// one is added at the end, after an empty line when the last line has text.
QStringList rebuild(const QStringList &script, int oldNumber, const QStringList &section);
// The same on a whole text: every line kept keeps its own line break, a line
// written takes the break most of the file's lines end with (CR LF when none
// does more), and the text ends with a break exactly when it did before (or
// was empty).
QString rebuildText(const QString &text, int oldNumber, const QStringList &section);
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
    // and prepares the new one. Refuses when the lines the editor showed are no
    // longer what the script holds (edited elsewhere since the opening): the
    // memo would be applied to lines the user never saw. trimmedMemo receives
    // the memo as it stands after the trim (for the window to show).
    Outcome prepare(const QStringList &memo, int box, QStringList *trimmedMemo = nullptr);
    QString message() const { return m_message; }
    bool prepared() const { return m_prepared; }
    // The lines of the script as "保存" will write it.
    const QStringList &newScript() const { return m_newLines; }
    // The memo or the box changed after "修改": what was prepared no longer says
    // what the user sees, so it must be prepared again.
    void discardPrepared() { m_prepared = false; }

    // "保存": writes the prepared script in the encoding it was read with,
    // atomically; writes nothing when the bytes are the file's own. Throws
    // AppError, leaving the file as it is, when nothing is prepared, when the
    // file changed on disk since "修改", when the file under serverRoot leads
    // out of that tree (a link, or a folder on its way that is one), or when
    // the write fails.
    void save(const QString &serverRoot = QString());

private:
    void readScript();
    // The script read by the last check shows the section as it was loaded.
    bool sectionAsLoaded() const;
    Outcome refuse(const QString &text);

    QString m_file;
    int m_opening = -1;
    int m_current = -1;
    int m_reserved = 0;
    int m_aniCount = 0;
    QStringList m_loaded;
    QString m_message;
    bool m_loadedFromFile = false;  // the section was in the script at opening
    // The script as read by the last check.
    QByteArray m_scriptBytes;
    QString m_scriptText;
    QStringList m_scriptLines;
    TextFile::Encoding m_encoding = TextFile::Encoding::CodePage;
    bool m_prepared = false;
    QByteArray m_newBytes;
    QStringList m_newLines;
    QByteArray m_preparedFrom;  // the file's bytes the prepared script was built from
};
