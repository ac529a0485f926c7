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
// The numerator and denominator of a line read as the adjuster reads them;
// false when the line has none (ignorable, or its first tokens are not numbers).
bool rate(QStringView line, double &numerator, double &denominator);
}  // namespace RateLines
