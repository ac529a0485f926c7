#pragma once
// Small text and file helpers shared by several features.
#include <QString>
#include <QStringList>
#include <utility>

// The four numbers of the program's file version joined by "."; empty when the
// file carries no version, "-1" when it cannot be read.
QString GetExeVersion(const QString &programFile);

// Skips leading separators, returns (token, rest after the one separator that ended it).
std::pair<QString, QString> SplitFirst(const QString &s, const QString &separators);
// SplitFirst applied again and again to what it left of s, without copying that
// rest: pos is where the rest begins (0 at first) and moves past the separator
// that ended the token; the token is empty when SplitFirst's would be.
QStringView SplitFirstAt(QStringView s, qsizetype &pos, QStringView separators);
// (inner, rest) of the first open..close pair; see the rules in helpers.cpp.
std::pair<QString, QString> ExtractBracketed(const QString &s, QChar open, QChar close);
bool SameLeadingText(const QString &a, const QString &b, int n);
int ClampInt(int v, int lo, int hi);
int RoundClamp(double x, int lo, int hi);
// Appends file names matching pattern (wildcards) in folder (mode 1) or folder and
// subfolders (mode 0); returns list.count() afterwards.
int ListFileNames(QStringList &list, const QString &folder, const QString &pattern, int mode);
bool ReadScriptSection(const QString &fileName, const QString &section, QStringList &list);
QString EmptyToZero(const QString &text);
QString EmptyToDefault(const QString &text, const QString &def);
