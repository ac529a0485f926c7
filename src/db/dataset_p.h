#pragma once
// Inside of Dataset: the row view the filter reads and the prepared search.
// Only the dataset*.cpp files include this.
#include "columnstore.h"
#include "dataset.h"
#include "filterexpression.h"
#include "gamedatabase.h"
#include "statementwriter.h"

#include <algorithm>
#include <iterator>
#include <memory>

class Dataset::RowView final : public FilterExpression::Row {
public:
    explicit RowView(const Dataset &ds) : m_table(*ds.m_table) { }
    int physical = 0;

    bool isNull(int c) const override;
    double number(int c) const override;
    QString text(int c) const override;
    QStringView textView(int c, QString &scratch) const override;

private:
    const TableStore &m_table;
};

// The search text prepared once per refilter.
struct Dataset::Search {
    QString needle;
    bool couldBeInteger = false;  // only digits and '-': integer columns may hold it
    bool couldBeFiniteReal = false;  // only what a finite real's text holds
    bool couldBeNonFinite = false;  // part of "inf", "-inf" or "nan"
    // The visible columns that may hold the needle: a number column whose
    // cells are all stored as numbers is left out when no number's text holds
    // it, so a search for letters reads only the text columns of each row.
    std::vector<int> columns;

    // The search for `text` over the visible columns; none for an empty text.
    static std::unique_ptr<Search> of(const QString &text, const TableStore &table)
    {
        if (text.isEmpty())
            return nullptr;
        auto search = std::make_unique<Search>();
        search->needle = text;
        search->couldBeInteger = std::all_of(text.begin(), text.end(),
                                             [](QChar ch) { return ch.isDigit() || ch == u'-'; });
        // A finite real reads as digits with a sign, a point and an exponent ("-1.5e+20").
        search->couldBeFiniteReal = std::all_of(text.begin(), text.end(), [](QChar ch) {
            return (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'+' || ch == u'.' ||
                   ch == u'e' || ch == u'E';
        });
        search->couldBeNonFinite =
            std::any_of(std::begin(kNonFinite), std::end(kNonFinite),
                        [&text](QStringView t) { return t.contains(text, Qt::CaseInsensitive); });
        const QVector<DatasetColumn> &all = table.columns();
        for (int c = 0; c < all.size(); ++c) {
            if (!all[c].visible)
                continue;
            const ColumnStore &cells = table.cells(c);
            if (!cells.hasOddCells()) {
                const ColumnStore::Kind kind = cells.kind();
                if ((kind == ColumnStore::Kind::I32 || kind == ColumnStore::Kind::I64) &&
                    !search->couldBeInteger)
                    continue;
                if (kind == ColumnStore::Kind::Real && !search->couldBeFiniteReal &&
                    !search->couldBeNonFinite)
                    continue;
            }
            search->columns.push_back(c);
        }
        return search;
    }

private:
    static constexpr QStringView kNonFinite[] = {u"inf", u"-inf", u"nan"};
};
