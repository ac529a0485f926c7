#include "renumberplan.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace {

struct Row {
    qint64 target = 0;
    qint64 cur = 0;
    bool hasCur = false;  // a NULL or non-numeric ClassID holds no number
    bool idDone = false;
};

// Plans one renumbering. Its tables: how many rows of the whole table hold
// each number (`m_held`), which row waits for a number still held
// (`m_waitingFor`, number → row) and the rows whose number is free (`m_ready`);
// a row's step frees the number it gave up for the row waiting on it.
class Planner {
public:
    explicit Planner(const RenumberPlanInput &in);
    std::vector<RenumberStep> steps();

private:
    void seat(int i);
    void settle(int i);
    bool parkOne();
    void appendStillWaiting();

    const RenumberPlanInput &m_in;
    std::vector<RenumberStep> m_steps;
    std::unordered_map<qint64, int> m_held;
    std::vector<Row> m_rows;
    std::unordered_map<qint64, int> m_waitingFor;
    std::deque<int> m_ready;
    qint64 m_temp = 0;  // the next temporary number: below every number in use
    size_t m_cursor = 0;  // next candidate for breaking a ring of waiting rows
};

Planner::Planner(const RenumberPlanInput &in) : m_in(in), m_rows(in.ids.size())
{
    m_held.reserve(in.tableIds.size() * 2);
    for (const std::optional<qint64> &id : in.tableIds)
        if (id)
            ++m_held[*id];
    for (int i = 0; i < int(m_rows.size()); ++i)
        seat(i);
    m_temp = (in.lowest ? std::min(in.first, *in.lowest) : in.first) - 1;
}

// Row i's number, and whether it can take it at once, waits, or keeps its own.
void Planner::seat(int i)
{
    Row &r = m_rows[size_t(i)];
    r.target = m_in.first + i;
    r.hasCur = m_in.ids[size_t(i)].has_value();
    r.cur = r.hasCur ? *m_in.ids[size_t(i)] : 0;
    r.idDone = r.hasCur && r.cur == r.target;
    if (r.idDone) {
        // Keeps its number; needs a step only for its name.
        const bool nameRight = size_t(i) < m_in.nameRight.size() && m_in.nameRight[size_t(i)];
        if (!nameRight)
            m_steps.push_back({i, r.target, false});
        return;
    }
    if (m_held[r.target] == 0)
        m_ready.push_back(i);
    else
        m_waitingFor[r.target] = i;
}

// Row i took its number; the one it gave up may be what another row waits for.
void Planner::settle(int i)
{
    Row &r = m_rows[size_t(i)];
    if (r.hasCur) {
        auto h = m_held.find(r.cur);
        if (h != m_held.end() && --h->second == 0) {
            auto w = m_waitingFor.find(r.cur);
            if (w != m_waitingFor.end()) {
                m_ready.push_back(w->second);
                m_waitingFor.erase(w);
            }
        }
    }
    ++m_held[r.target];
    r.cur = r.target;
    r.hasCur = true;
    r.idDone = true;
}

// Every row left waits for a number another row holds. Parks one row whose
// number is wanted (and held by it alone) on a temporary number; that frees
// the number for the row that waits on it. False when no row can be parked.
bool Planner::parkOne()
{
    for (; m_cursor < m_rows.size(); ++m_cursor) {
        Row &r = m_rows[m_cursor];
        if (r.idDone || !r.hasCur || m_held[r.cur] != 1)
            continue;
        auto w = m_waitingFor.find(r.cur);
        if (w == m_waitingFor.end())
            continue;
        m_steps.push_back({int(m_cursor), m_temp, true});
        m_held[r.cur] = 0;
        r.cur = m_temp--;  // below every number in use: nobody holds or wants it
        m_ready.push_back(w->second);
        m_waitingFor.erase(w);
        ++m_cursor;
        return true;
    }
    return false;
}

// What still waits is held by rows outside the renumbered set (or by several
// rows at once); it is written anyway, in row order.
void Planner::appendStillWaiting()
{
    std::vector<int> left;
    left.reserve(m_waitingFor.size());
    for (const auto &[number, i] : m_waitingFor) {
        Q_UNUSED(number);
        left.push_back(i);
    }
    std::sort(left.begin(), left.end());
    for (int i : left)
        m_steps.push_back({i, m_rows[size_t(i)].target, false});
}

std::vector<RenumberStep> Planner::steps()
{
    for (;;) {
        while (!m_ready.empty()) {
            const int i = m_ready.front();
            m_ready.pop_front();
            m_steps.push_back({i, m_rows[size_t(i)].target, false});
            settle(i);
        }
        if (m_waitingFor.empty() || !parkOne())
            break;
    }
    appendStillWaiting();
    return std::move(m_steps);
}

}  // namespace

std::vector<RenumberStep> planRenumbering(const RenumberPlanInput &in)
{
    if (in.ids.empty())
        return {};
    return Planner(in).steps();
}

RenumberPasses planRenumberingPasses(const RenumberPlanInput &in)
{
    RenumberPasses passes;
    const size_t n = in.ids.size();
    if (n == 0)
        return passes;
    // Only numbers first … first+n-1 are wanted, so counts over that range say
    // everything: how many rows of the table hold each one, and which row to
    // renumber holds it.
    auto slot = [&](qint64 id) -> std::optional<size_t> {
        if (id < in.first || quint64(id - in.first) >= quint64(n))
            return std::nullopt;
        return size_t(id - in.first);
    };
    std::vector<int> held(n, 0);
    for (const std::optional<qint64> &id : in.tableIds)
        if (id)
            if (const auto s = slot(*id))
                ++held[*s];
    std::vector<int> holder(n, -1);
    for (size_t i = 0; i < n; ++i)
        if (in.ids[i])
            if (const auto s = slot(*in.ids[i]))
                holder[*s] = int(i);

    std::vector<bool> parked(n, false);
    for (size_t i = 0; i < n; ++i) {
        const qint64 target = in.first + qint64(i);
        const bool idRight = in.ids[i] && *in.ids[i] == target;
        if (idRight) {
            if (!(i < in.nameRight.size() && in.nameRight[i]))
                passes.write.push_back(int(i));
            continue;
        }
        passes.write.push_back(int(i));
        // Row i's number (slot i) is held by row s alone, which moves too.
        const int s = holder[i];
        if (held[i] == 1 && s >= 0 && in.rowIds[size_t(s)] > in.rowIds[i])
            parked[size_t(s)] = true;
    }

    qint64 temp = in.lowest ? std::min(in.first, *in.lowest) : in.first;
    for (size_t i = 0; i < n; ++i)
        if (parked[i])
            passes.park.push_back({int(i), --temp});
    return passes;
}
