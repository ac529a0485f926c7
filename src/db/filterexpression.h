#pragma once
// A row filter such as "Stdmode=5 or (Stdmode=7 and Shape>=1)": comparisons
// (=, <>, >=, <=, >, <) of a column with an integer or a quoted text ('' inside
// quotes is one quote), joined with "and" (binds tighter) and "or", in
// parentheses. Column names are matched without regard to case; "and"/"or" too.
// A quoted literal against a numeric column compares as the number it holds.
// Parsed once; a syntax error or an unknown column throws AppError.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class FilterExpression {
public:
    // Reads column c of the row being tested: isNull for any column, number for
    // numeric columns, text for text columns. The resolver gives the column index
    // of a name (-1: unknown) and whether the column is numeric.
    struct Row {
        virtual ~Row() = default;
        virtual bool isNull(int c) const = 0;
        virtual double number(int c) const = 0;  // numeric columns
        virtual QString text(int c) const = 0;  // text columns
        // text(c) as a view, valid until scratch changes: a row that holds its
        // texts can give them without a string each.
        virtual QStringView textView(int c, QString &scratch) const
        {
            scratch = text(c);
            return scratch;
        }
    };
    struct ColumnInfo {
        int index = -1;
        bool numeric = false;
    };
    using Resolver = std::function<ColumnInfo(const QString &name)>;

    FilterExpression();
    ~FilterExpression();
    FilterExpression(FilterExpression &&) noexcept;
    FilterExpression &operator=(FilterExpression &&) noexcept;

    // Empty text gives an expression that matches every row.
    static FilterExpression parse(const QString &text, const Resolver &resolve);
    bool isEmpty() const;
    bool matches(const Row &row) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};
