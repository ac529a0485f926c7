#pragma once
// Keeping the drop-rate folder in step with the monster table: empty files for
// monsters without one, removal of files that belong to no monster, and one
// block of drop lines written into many monsters' files at once. Plus the
// report files of the bulk operations.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "textfile.h"

struct CreateEmptyResult {
    int created = 0;
    QStringList report;  // lines of "创建错误.txt"
};

// An empty (zero-byte) main drop file for every named monster that has none.
// Blank names and the castle and guard monsters are skipped.
CreateEmptyResult CreateEmptyDropFiles(const QString &root, const QStringList &monsterNames);

class RunJournal;
class TreeGuard;

// Creates the monster's main drop file empty (zero bytes). False when it cannot
// (no drop-rate folder, a name the file system refuses); throws AppError,
// writing nothing, when the file or a folder on its way is a link that leads
// out of the server tree. A run hands every file the same guard (made for root).
bool CreateEmptyDropFile(const QString &root, const QString &monster, TreeGuard *guard = nullptr);

struct DeleteOrphansResult {
    // Nothing deleted: without the monster table every file would look like one
    // without a monster (the text below says so).
    bool refused = false;
    int deleted = 0;
    QStringList keptIncluded;  // file names kept only because a monster's file includes them
};

// Deletes every "*.txt" directly in the drop-rate folder whose name (without
// regard to ASCII case) is no monster's file name, except files that some
// monster's main file includes with "#CALL". monsterNames must be the whole
// monster table. Throws AppError, deleting nothing, when the drop-rate folder
// leads out of the server tree.
DeleteOrphansResult DeleteOrphanDropFiles(const QString &root, const QStringList &monsterNames);

enum class BatchAddMode { Append = 0, Overwrite = 1, CreateOnly = 2 };

struct BatchAddResult {
    int total = 0;  // name lines, blank ones included
    int successes = 0;  // files written
    int failures = 0;  // total - successes, within 0..999999999
    QStringList report;  // lines of "批量添加爆率错误.txt"
};

// Writes content (the lines, each followed by CR LF) into the main drop file of
// every non-blank name line, taken untrimmed. Append keeps an existing file's
// encoding; new files are written in the 8-bit code page; overwrite keeps the
// encoding the existing file's byte-order mark names. A line the encoding
// cannot hold refuses that file (left as it was) and is reported.
BatchAddResult BatchAddDropLines(const QString &root, const QStringList &content,
                                 const QStringList &nameLines, BatchAddMode mode);

struct RunContext;

// One name line of the batch add: counts a success or adds its report line
// (also for a file that leads out of the server tree, which is not written).
// With a journal, what the file held is kept and the write is recorded there as
// entry unit of the run; true when a write was begun (its end then ended the
// entry in the journal). The context, when set, is the preview the run makes
// (nothing is written) or must match (runpreview.h).
bool BatchAddDropLine(const QString &root, const QStringList &content, const QString &line,
                      BatchAddMode mode, BatchAddResult &result, RunJournal *journal = nullptr,
                      int unit = -1, TreeGuard *guard = nullptr, RunContext *context = nullptr);

// The lines of a memo's text the way the list of lines counts them: a final
// line break does not start another line, and an empty text has no lines.
QStringList MemoLines(const QString &text);

// The encoding a file's byte-order mark names (the code page without one).
TextFile::Encoding SniffEncoding(const QString &path);

// Writes a report (one entry a line, CR LF after each) into folder (ending with
// a separator), replacing an earlier one, in the 8-bit code page; when an entry
// cannot be encoded there, the whole report is written as UTF-8 with a
// byte-order mark instead of losing it. Returns the full path. Throws AppError.
QString WriteDropReport(const QString &folder, const QString &fileName, const QStringList &lines);

// Whether a file name is one the program's atomic saves give the temporary file
// they write beside a drop file before it replaces that file: the file's name
// (ending in ".txt"), a dot and six random letters. A name whose letters read
// like a word (all of one case, or capitalised: "鹿.txt.backup") may be the
// operator's own copy and is not taken for one.
bool IsOwnTemporaryName(QStringView name);

// Removes what writes that were killed half-way left behind in the drop-rate
// folder and its subfolders (links are not followed): files with such a name,
// not links, last written before olderThan. Returns how many were removed.
int RemoveStaleTemporaries(const QString &root, const QDateTime &olderThan);

inline constexpr char16_t kCreateErrorReport[] = u"创建错误.txt";
inline constexpr char16_t kBatchAddErrorReport[] = u"批量添加爆率错误.txt";
