#pragma once
// Inside of Dataset: the row view the filter reads and the prepared search.
// Only the dataset*.cpp files include this.
#include "columnstore.h"
#include "dataset.h"
#include "filterexpression.h"
#include "gamedatabase.h"
#include "statementwriter.h"

class Dataset::RowView final : public FilterExpression::Row {
public:
    explicit RowView(const Dataset &ds) : m_store(ds.m_store) { }
    int physical = 0;

    bool isNull(int c) const override;
    double number(int c) const override;
    QString text(int c) const override;
    QStringView textView(int c, QString &scratch) const override;

private:
    const std::vector<std::unique_ptr<ColumnStore>> &m_store;
};

// The search text prepared once per refilter.
struct Dataset::Search {
    QString needle;
    bool couldBeInteger = false;  // only digits and '-': integer columns may hold it
    std::vector<int> columns;  // the visible ones
};
