#pragma once
// For bulk operations that must see every row of a view: sets the view's
// search text and (on request) its filter aside, suspends its change
// signals, and on destruction goes to the first row and puts both back,
// however the operation ends.
#include <QString>

class Dataset;

class ViewSetAside {
public:
    ViewSetAside(Dataset &view, bool liftFilter);
    ~ViewSetAside();
    ViewSetAside(const ViewSetAside &) = delete;
    ViewSetAside &operator=(const ViewSetAside &) = delete;

private:
    Dataset &m_view;
    QString m_search;
    QString m_filter;
    bool m_filtered = false;
    bool m_lifted = false;
};
