#pragma once
// The table tools the filter and renumber measurements call. They are built
// with the table tab's logic (renumbering, the duplicates filter, the item
// categories) when that is part of the tree; without it the category filter
// is set the way the side bar sets it and the rest is left out.
#include <QString>
#include <memory>

class Dataset;
class GameDatabase;

// Ticking one item category, and unticking all of them again.
class ItemCategoryBench {
public:
    ItemCategoryBench();
    ~ItemCategoryBench();
    void tick(const QString &name, const QString &condition, Dataset &items);
    void reset(Dataset &items);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

bool duplicatesFilterAvailable();
// "重复物品名字" started on the item view: the grouping query, then its filter.
void applyDuplicateNames(GameDatabase &db, Dataset &items);
