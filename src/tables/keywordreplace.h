#pragma once
// Keyword replace in item or monster names. Keyword i and replacement i form a
// pair once blank lines are gone from both lists. For each row the first pair
// whose keyword the name contains (compared without regard to letter case)
// is applied: its keyword is replaced wherever it occurs with exact case; no
// further pair is tried for that row.
//
// The run is one transaction; a row the engine refuses ends it, and the rows
// before it are committed (and their drop-rate files moved) before the error is
// thrown. The backup's copy is checked while the rows are written: nothing is
// committed before it passes, and a copy that fails leaves the table and
// files as they were (the backup error is thrown). Drop-rate files follow renamed monsters under
// the ServerPaths naming rule, so no name leaves the MonItems folder, and an existing file is never
// overwritten.
#include "confirmchange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <bitset>
#include <vector>

class TableStore;

struct KeywordPair {
    QString keyword;
    QString replacement;
};

// Drops every line that is empty once characters 0..32 are trimmed from both ends.
QStringList removeBlankLines(const QStringList &lines);
// "替换的数据为空！" when either list is empty, "替换的数据数量不相等！" when their
// lengths differ, else empty. Expects lists without blank lines.
QString keywordListsRefusal(const QStringList &keywords, const QStringList &replacements);
QList<KeywordPair> keywordPairs(const QStringList &keywords, const QStringList &replacements);

// The name after the first matching pair; *matched tells whether a pair matched
// (a name can match and stay the same when its keyword differs in case only).
QString replaceKeywords(const QString &name, const QList<KeywordPair> &pairs,
                        bool *matched = nullptr);

// replaceKeywords for many names with the same pairs: the keywords are
// upper-cased once, not once per name.
class KeywordMatcher {
public:
    explicit KeywordMatcher(const QList<KeywordPair> &pairs);
    QString apply(const QString &name, bool *matched = nullptr) const;

private:
    QList<KeywordPair> m_pairs;
    QStringList m_upper;
    std::bitset<65536> m_firstUnits;  // first UTF-16 unit of each upper-cased keyword
};

struct KeywordReplaceResult {
    int renamed = 0;  // rows whose name changed
    QStringList moved;  // drop-rate files moved: "old → new" file names
    QStringList notMoved;  // drop-rate files left in place because the new name is taken
    QString backup;
    bool cancelled = false;  // the operator did not want the plan written: nothing was
};

// Each runs over the stored rows `rows` of the table (every row read), in
// their order: the window lends its view and passes the rows it shows (items:
// with its search text set aside and, when the filter is the item category
// filter, its filter; monsters: its search text set aside).
//
// With confirm, the renames are described as a change of the names (and the
// drop-rate files that would follow as notes) and handed to it before the
// backup; when it answers no, nothing at all is done (no backup either) and
// the result says cancelled.
//
// Items: backup "关键字_" into the server root's backup folder.
KeywordReplaceResult RepItem(TableStore &items, const std::vector<int> &rows,
                             const QList<KeywordPair> &pairs, const QString &serverRoot,
                             const ConfirmChange &confirm = {});
// Monsters: the same; with moveDropFiles each renamed monster's drop-rate file
// under the server root follows its name.
KeywordReplaceResult RepMon(TableStore &monsters, const std::vector<int> &rows,
                            const QList<KeywordPair> &pairs, const QString &serverRoot,
                            bool moveDropFiles, const ConfirmChange &confirm = {});
// The shared run.
KeywordReplaceResult KeywordReplace(TableStore &table, const std::vector<int> &rows,
                                    const QList<KeywordPair> &pairs, bool moveDropFiles,
                                    const QString &serverRoot, const ConfirmChange &confirm = {});
