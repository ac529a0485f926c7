#pragma once
// Small things the panes of the drop-rate tab share.
#include <QPushButton>
#include <QString>

#include "setup.h"

namespace DropRatePanes {

// The server root the tab works on: the windows read it from the settings and
// hand it to every operation.
inline QString serverRoot()
{
    return Setup().Path;
}

// Clears a flag when the operation that set it ends, also on an error.
class FlagScope {
public:
    explicit FlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
};

inline QPushButton *makeButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(28);
    return b;
}

}  // namespace DropRatePanes
