// Loading the suit list into the tab: read ahead on a thread at start-up, then
// filled a few hundred suits per turn of the window's loop, or all at once.
#include "suittab.h"

#include "datagrid.h"
#include "dataset.h"
#include "documentundo.h"
#include "errors.h"
#include "guard.h"
#include "messages.h"
#include "setup.h"
#include "suitsidepanel.h"
#include "viewloan.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <chrono>
#include <limits>

namespace {
// A step of the fill at start-up appends at most a few hundred suits (a suit
// costs microseconds) and stops sooner once it has held the window's loop a
// few milliseconds: on a slow machine or a busy one any count is a guess. It
// looks at the clock after every few suits.
constexpr int kSuitsPerStep = 400;
constexpr int kStepBudgetMs = 8;
constexpr int kSuitsBetweenLooks = 32;
}  // namespace

void SuitTab::startReading(const QString &root)
{
    // SuitIni::readFile is logic and the code page tables are shared safely:
    // the thread touches nothing of the window's.
    m_readingRoot = root;
    m_reading = std::async(std::launch::async, [root] { return ReadDefaultSuitFile(root); });
}

bool SuitTab::readingDone() const
{
    using namespace std::chrono_literals;
    return !m_reading.valid() || m_reading.wait_for(0s) == std::future_status::ready;
}

void SuitTab::createStore(const QString &root)
{
    SuitFileRead read;
    const bool readAhead = m_reading.valid() && m_readingRoot == root;
    if (m_reading.valid())
        read = m_reading.get();
    if (!readAhead)
        read = ReadDefaultSuitFile(root);
    m_store.clear();
    m_storeFresh = false;
    if (!read.exists)
        return;
    if (read.error.isEmpty()) {
        m_store = std::move(read.ini);
    } else {
        Messages::instance().information(QStringLiteral("1111"));
        ErrorHook::report(read.error);
    }
    m_storeFresh = true;
    m_storeFile = read.file;
    m_storeError = read.error;
}

void SuitTab::loadAfterOpen()
{
    loadAndFill(true);
}

void SuitTab::beginLoadAfterOpen()
{
    // Only the start-up's own load may take the store as just read: later
    // the file may have changed since.
    beginLoad(true, std::exchange(m_storeFresh, false));
    if (m_fill && m_fill->done())
        endLoad();
}

void SuitTab::fillSome()
{
    if (!m_fill)
        return;
    QElapsedTimer spent;
    spent.start();
    bool done = false;
    int appended = 0;
    do {
        done = m_fill->step(kSuitsBetweenLooks);
        appended += kSuitsBetweenLooks;
    } while (!done && appended < kSuitsPerStep && spent.elapsed() < kStepBudgetMs);
    if (done)
        endLoad();
    else
        // The fill puts rows into the table past the lent view: it takes in
        // the suits so far (the grid hears of them when the loan ends).
        m_suits->refilter();
}

void SuitTab::finishLoad()
{
    if (!m_fill)
        return;
    m_fill->step(std::numeric_limits<int>::max());
    endLoad();
}

bool SuitTab::loadAndFill(bool failureBox)
{
    beginLoad(failureBox, false);
    if (!m_fill)
        return false;
    m_fill->step(std::numeric_limits<int>::max());
    return endLoad();
}

void SuitTab::beginLoad(bool failureBox, bool storeRead)
{
    // A fill under way ends before another load replaces its table.
    finishLoad();
    uncheckCategories();
    if (m_suits->isActive())
        m_suits->clearFilter();
    RzSizePanel2->setFlag(false);
    m_shownBookmark = -1;
    m_incomplete.clear();
    m_risk.clear();
    const QString entry = JvFilenameEdit1->text();
    m_loadedEntry = entry;
    bool found = false;
    m_storeFresh = false;
    try {
        const QString chosen = ChooseSuitFile(entry, serverRoot(), found);
        if (storeRead && found && chosen == m_storeFile) {
            // The store was read from this very file a moment ago, at the
            // start-up: once is enough, and its failure is said again.
            if (!m_storeError.isEmpty())
                throw AppError(m_storeError);
            Setup().SuitePath = chosen;
        } else {
            Setup().SuitePath = LoadSuitFile(m_store, entry, serverRoot(), found);
        }
    } catch (const AppError &e) {
        // A file that exists but cannot be read: the table stays empty, and a
        // save must not silently replace the file with nothing.
        m_store.clear();
        Setup().SuitePath = ChooseSuitFile(entry, serverRoot(), found);
        m_incomplete = e.text();
        ErrorHook::report(e.text());
    }
    if (!found)
        Messages::instance().information(entry + QStringLiteral("  套装文件不存在！加载失败！"));
    DBGridEh5->beginUpdate();
    // A load is no edit: the stack starts again, clean.
    m_undo->pause(true);
    try {
        // The view starts empty and unfiltered, and is lent until the fill
        // ends: then it reads every row once and stands on the first.
        m_suits->clearFilter();
        m_suits->open();
        m_fillLoan = std::make_unique<ViewLoan>(*m_suits);
        m_fillLoan->returnToFirst();
        m_fillLoan->rereadOnReturn();
        m_fill = std::make_unique<SuitTableFill>(m_store, m_suits->table(), Suite());
    } catch (...) {
        m_fillLoan.reset();
        m_undo->pause(false);
        DBGridEh5->endUpdate();
        throw;
    }
    m_fillBox = failureBox;
}

bool SuitTab::endLoad()
{
    SuitFillResult r;
    {
        struct Resume {
            DocumentUndo *undo;
            ~Resume() { undo->pause(false); }
        } resume {m_undo};
        const std::unique_ptr<SuitTableFill> fill = std::move(m_fill);
        // Given back as the scope ends, before the stack resumes: the view
        // reads every row once (a failure there goes to the error hook).
        const std::unique_ptr<ViewLoan> loan = std::move(m_fillLoan);
        r = fill->result();
    }
    m_undo->clear();
    DBGridEh5->endUpdate();
    m_categories.apply(*m_suits);
    m_splitting = true;
    m_skills->open();
    m_splitting = false;
    m_skillsDirty = false;
    updateSkillButton();
    if (!r.complete) {
        m_incomplete = r.error;
        ErrorHook::report(r.error);
        if (m_fillBox)
            Messages::instance().information(QStringLiteral("读取套装数据失败！"));
    }
    // Suits the fill never reached, or a file that is no suit list at all:
    // said now, asked again before a save replaces them.
    if (const SuitListCheck check = CheckSuitList(m_store, Setup().SuitePath);
        !check.warning.isEmpty()) {
        m_risk = check.warning;
        Messages::instance().information(check.warning);
    }
    return r.complete;
}
