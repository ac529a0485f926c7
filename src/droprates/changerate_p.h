#pragma once
// The rate line as the file rewrite walks it.
#include <QString>
#include <QStringView>

#include "changerate.h"

namespace RateLines {
// Blanks and control characters only, or a comment: the line stays as it is.
bool isIgnorable(QStringView line);
// AdjustRateLine's work, with the rewritten line appended to dest (a whole
// file's text is built in one string); on Kept and Error nothing is appended.
RateLineOutcome append(QStringView line, const RateAdjustment &adj, QString &dest);
}  // namespace RateLines
