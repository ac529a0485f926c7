#pragma once
// Small things the panes of the drop-rate tab share.
#include <QObject>
#include <QPushButton>
#include <QString>
#include <functional>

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

// Whether the bulk runs ("调整全部", "调整当前", "爆率添加") show their preview
// before they write: the settings value `DropPreview`, on unless the operator
// turned it off. Read and written here only (a value of its own: one that is
// missing reads as on and sets nothing else back to its default).
bool previewRuns();
void setPreviewRuns(bool on);

// Tells every control that shows the choice when it changes.
class PreviewChoice : public QObject {
    Q_OBJECT
public:
    static PreviewChoice *instance();
signals:
    void changed(bool on);
};

// Runs run, with a window-modal progress window over parent when count
// entries make it worth one; run is handed the progress callback.
void withProgress(QWidget *parent, const QString &label, qsizetype count,
                  const std::function<void(const std::function<void(int, int)> &)> &run);

}  // namespace DropRatePanes
