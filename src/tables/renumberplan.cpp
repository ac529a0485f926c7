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

}  // namespace

std::vector<RenumberStep> planRenumbering(const RenumberPlanInput &in)
{
    const int n = int(in.ids.size());
    std::vector<RenumberStep> steps;
    if (n == 0)
        return steps;

    // How many rows of the whole table hold each number now.
    std::unordered_map<qint64, int> held;
    held.reserve(in.tableIds.size() * 2);
    for (const std::optional<qint64> &id : in.tableIds)
        if (id)
            ++held[*id];

    std::vector<Row> rows(static_cast<size_t>(n));
    std::unordered_map<qint64, int> waitingFor;  // number wanted → row that wants it
    std::deque<int> ready;
    for (int i = 0; i < n; ++i) {
        Row &r = rows[size_t(i)];
        r.target = in.first + i;
        r.hasCur = in.ids[size_t(i)].has_value();
        r.cur = r.hasCur ? *in.ids[size_t(i)] : 0;
        r.idDone = r.hasCur && r.cur == r.target;
        if (r.idDone) {
            // Keeps its number; needs a step only for its name.
            const bool nameRight = size_t(i) < in.nameRight.size() && in.nameRight[size_t(i)];
            if (!nameRight)
                steps.push_back({i, r.target, false});
            continue;
        }
        if (held[r.target] == 0)
            ready.push_back(i);
        else
            waitingFor[r.target] = i;
    }

    qint64 temp = in.lowest ? std::min(in.first, *in.lowest) : in.first;
    --temp;

    auto settle = [&](int i) {
        // Row i took its number; the one it gave up may be what another row waits for.
        Row &r = rows[size_t(i)];
        if (r.hasCur) {
            auto h = held.find(r.cur);
            if (h != held.end() && --h->second == 0) {
                auto w = waitingFor.find(r.cur);
                if (w != waitingFor.end()) {
                    ready.push_back(w->second);
                    waitingFor.erase(w);
                }
            }
        }
        ++held[r.target];
        r.cur = r.target;
        r.hasCur = true;
        r.idDone = true;
    };

    size_t cursor = 0;  // next candidate for breaking a ring of waiting rows
    for (;;) {
        while (!ready.empty()) {
            const int i = ready.front();
            ready.pop_front();
            steps.push_back({i, rows[size_t(i)].target, false});
            settle(i);
        }
        if (waitingFor.empty())
            break;
        // Every row left waits for a number another row holds. Park one row whose
        // number is wanted (and held by it alone) on a temporary number; that frees
        // the number for the row that waits on it.
        bool parked = false;
        for (; cursor < rows.size(); ++cursor) {
            Row &r = rows[cursor];
            if (r.idDone || !r.hasCur || held[r.cur] != 1)
                continue;
            auto w = waitingFor.find(r.cur);
            if (w == waitingFor.end())
                continue;
            steps.push_back({int(cursor), temp, true});
            held[r.cur] = 0;
            r.cur = temp--;  // below every number in use: nobody holds or wants it
            ready.push_back(w->second);
            waitingFor.erase(w);
            parked = true;
            ++cursor;
            break;
        }
        if (!parked)
            break;
    }

    // What still waits is held by rows outside the renumbered set (or by several
    // rows at once); it is written anyway, in row order.
    std::vector<int> left;
    left.reserve(waitingFor.size());
    for (const auto &[number, i] : waitingFor) {
        Q_UNUSED(number);
        left.push_back(i);
    }
    std::sort(left.begin(), left.end());
    for (int i : left)
        steps.push_back({i, rows[size_t(i)].target, false});
    return steps;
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
