/*
 * Holds the shared table of single-line rate cases, each with a name, an input line, an
 * adjustment, the expected outcome and, for rewritten lines, the expected text. rateAdjustment
 * fills the op, the operand and an optional inclusive range. rateCases lists the cases using short
 * aliases for the three outcomes.
 */
#pragma once
// The edge lines of the rate rules: each line with an adjustment, what becomes
// of it and the rewritten line. The rate-line tests check the rewrite itself;
// the preview tests check that a preview of a file of such a line shows what
// the run then writes.
#include "changerate.h"

#include <QList>
#include <QString>

struct RateCase {
    const char *name;
    QString line;
    RateAdjustment adjustment;
    RateLineOutcome outcome;
    QString result;  // the rewritten line (Rewritten only)
};

// lo and hi are read only when rangeOnly is set. The default 2..2 means that only a rate of
// exactly 2 is adjusted. For example, "range: set inside" turns 1/2 into 1/9.
inline RateAdjustment rateAdjustment(RateOp op, double v, bool rangeOnly = false, int lo = 2,
                                     int hi = 2)
{
    RateAdjustment a;
    a.op = op;
    a.operand = v;
    a.rangeOnly = rangeOnly;
    a.lower = lo;
    a.upper = hi;
    return a;
}

inline QList<RateCase> rateCases()
{
    // Rewritten cases always write the numerator as 1 and put a TAB in place of the one separator
    // consumed. For example, 2/100 times 1.5 gives 1/150, and "1/100   item" keeps two of its
    // three spaces.
    const auto R = RateLineOutcome::Rewritten;
    // Kept cases are only the marker denominators 99999999 and 99999998, and only when written
    // exactly so. "1/099999999" is adjusted like any number, and 1 times 99999999 is capped at
    // 1000000.
    const auto K = RateLineOutcome::Kept;
    // Error cases are lines that are not rewritten. They include a non-integer rate under Add or
    // under a range, Add past 2147483647, text that is no number, inf, a decimal comma, zero or
    // negative parts, a missing item part, and a line too long to split.
    const auto E = RateLineOutcome::Error;
    // The lambda takes the same defaults as rateAdjustment, so each row only names what differs.
    const auto adj = [](RateOp op, double v, bool rangeOnly = false, int lo = 2, int hi = 2) {
        return rateAdjustment(op, v, rangeOnly, lo, hi);
    };
    // Results round half to even and clamp to 1..1000000. Adding 0.5 gives 100.5, which becomes
    // 100, while 101.5 becomes 102. Dividing 5 by 2 gives 2 and 7 by 2 gives 4, and 3 minus 5
    // gives 1. Under a range, a rate outside it is normalised but keeps its value, so 1/60 with lo
    // 1 and hi 50 stays 60. With lo 50 above hi 1, nothing is adjusted.
    return {
        {"numerator reset, TAB after rate", "2/100 祝福油", adj(RateOp::Multiply, 1.5), R,
         "1/150\t祝福油"},
        {"add", "1/100 金币", adj(RateOp::Add, 20), R, "1/120\t金币"},
        {"add fraction half to even down", "1/100 a", adj(RateOp::Add, 0.5), R, "1/100\ta"},
        {"add fraction half to even up", "1/101 a", adj(RateOp::Add, 0.5), R, "1/102\ta"},
        {"divide 5 by 2 gives 2", "1/5 a", adj(RateOp::Divide, 2), R, "1/2\ta"},
        {"divide 7 by 2 gives 4", "1/7 a", adj(RateOp::Divide, 2), R, "1/4\ta"},
        {"subtract below 1 gives 1", "1/3 a", adj(RateOp::Subtract, 5), R, "1/1\ta"},
        {"fractional numerator reset", "0.5/100 a", adj(RateOp::Add, 1), R, "1/101\ta"},
        {"multiply above 1000000 gives 1000000", "1/900000 a", adj(RateOp::Multiply, 2), R,
         "1/1000000\ta"},
        {"multiply reads a decimal rate", "1/100.5 a", adj(RateOp::Multiply, 2), R, "1/201\ta"},
        {"multiply reads an exponent", "1/1e3 a", adj(RateOp::Multiply, 1), R, "1/1000\ta"},
        {"multiply beyond 32 bits", "1/5000000000 a", adj(RateOp::Multiply, 1), R, "1/1000000\ta"},
        {"set", "3/77 a b c", adj(RateOp::Set, 7), R, "1/7\ta b c"},
        {"set rounds the operand", "1/77 a", adj(RateOp::Set, 2.5), R, "1/2\ta"},
        {"TAB separators", "1\t100\titem", adj(RateOp::Multiply, 2), R, "1/200\titem"},
        {"blank separators", "1 100 item", adj(RateOp::Add, 1), R, "1/101\titem"},
        {"several spaces: one consumed", "1/100   item", adj(RateOp::Add, 1), R, "1/101\t  item"},
        {"leading blanks skipped", "  1/100 item", adj(RateOp::Add, 1), R, "1/101\titem"},
        {"doubled slash", "1//100 item", adj(RateOp::Add, 1), R, "1/101\titem"},
        {"text after item kept", "1/10 金币 1000 #tag", adj(RateOp::Add, 1), R,
         "1/11\t金币 1000 #tag"},
        {"signed rate", "1/+10 a", adj(RateOp::Add, 1), R, "1/11\ta"},
        {"marker 99999999", "1/99999999 a", adj(RateOp::Multiply, 2), K, ""},
        {"marker 99999998 under set", "1/99999998 a", adj(RateOp::Set, 5), K, ""},
        {"marker compared as text", "1/099999999 a", adj(RateOp::Multiply, 1), R, "1/1000000\ta"},
        {"range: inside", "1/30 a", adj(RateOp::Multiply, 2, true, 1, 50), R, "1/60\ta"},
        {"range: bounds inclusive", "1/50 a", adj(RateOp::Add, 1, true, 1, 50), R, "1/51\ta"},
        {"range: outside still normalised", "2/100  a", adj(RateOp::Multiply, 2, true, 1, 50), R,
         "1/100\t a"},
        {"range: outside keeps its value unclamped", "1/60 a", adj(RateOp::Add, 5, true, 1, 50), R,
         "1/60\ta"},
        {"range: written in plain digits", "1/+007 a", adj(RateOp::Add, 5, true, 10, 50), R,
         "1/7\ta"},
        {"range: lower above upper adjusts nothing", "1/30 a", adj(RateOp::Set, 9, true, 50, 1), R,
         "1/30\ta"},
        {"range: set inside", "1/2 a", adj(RateOp::Set, 9, true), R, "1/9\ta"},
        {"range: fractional rate is an error", "1/2.5 a", adj(RateOp::Multiply, 2, true, 1, 50), E,
         ""},
        {"add needs an integer", "1/100.5 a", adj(RateOp::Add, 1), E, ""},
        {"add beyond 32 bits", "1/2147483648 a", adj(RateOp::Add, 1), E, ""},
        {"add at 32 bits", "1/2147483647 a", adj(RateOp::Add, 1), R, "1/1000000\ta"},
        {"rate not a number", "1/abc a", adj(RateOp::Multiply, 2), E, ""},
        {"multiply rejects inf", "1/inf a", adj(RateOp::Multiply, 2), E, ""},
        {"decimal comma", "1/1,5 a", adj(RateOp::Multiply, 2), E, ""},
        // Nothing is ever dropped: no item part, or a first token that is not a number.
        {"set on a bare item name", "金币", adj(RateOp::Set, 5), E, ""},
        {"no item part", "1/100", adj(RateOp::Add, 1), E, ""},
        {"blank item part", "1/100 \t ", adj(RateOp::Set, 1), E, ""},
        {"word before the rate", "#CHILD 1/10 RANDOM", adj(RateOp::Add, 1), E, ""},
        {"set on a word as rate", "1 金币 100", adj(RateOp::Set, 5), E, ""},
        {"blank before semicolon", " ;note here", adj(RateOp::Set, 5), E, ""},
        {"blank before #CALL", " #CALL [a.txt]", adj(RateOp::Set, 5), E, ""},
        // A drop switched off, or a denominator that is no rate: kept and reported.
        {"zero numerator", "0/100 x", adj(RateOp::Multiply, 2), E, ""},
        {"negative numerator", "-1/100 x", adj(RateOp::Add, 1), E, ""},
        {"zero numerator under set", "0/100 x", adj(RateOp::Set, 5), E, ""},
        {"zero numerator outside the range", "0/100 x", adj(RateOp::Add, 1, true, 1, 50), E, ""},
        {"zero denominator", "1/0 x", adj(RateOp::Multiply, 2), E, ""},
        {"zero denominator written as a decimal", "1/0.0 x", adj(RateOp::Divide, 2), E, ""},
        {"negative denominator", "1/-5 x", adj(RateOp::Add, 1), E, ""},
        {"negative denominator under set", "1/-5 x", adj(RateOp::Set, 9), E, ""},
        {"zero denominator outside the range", "1/0 x", adj(RateOp::Add, 5, true, 1, 50), E, ""},
        {"too long to split", "1/10 " + QString(20479, u'x'), adj(RateOp::Add, 1), E, ""},
    };
}
