#pragma once
// Inside of Dataset: the row view the filter reads and the prepared search.
// Only the dataset*.cpp files include this.
#include "columnstore.h"
#include "dataset.h"
#include "filterexpression.h"
#include "gamedatabase.h"
#include "statementwriter.h"

#include <algorithm>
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
    std::vector<int> columns;  // the visible ones

    // The search for `text` over the visible columns; none for an empty text.
    static std::unique_ptr<Search> of(const QString &text, const QVector<DatasetColumn> &all)
    {
        if (text.isEmpty())
            return nullptr;
        auto search = std::make_unique<Search>();
        search->needle = text;
        search->couldBeInteger = std::all_of(text.begin(), text.end(),
                                             [](QChar ch) { return ch.isDigit() || ch == u'-'; });
        for (int c = 0; c < all.size(); ++c)
            if (all[c].visible)
                search->columns.push_back(c);
        return search;
    }
};
