/*
 * Builds one row per cut and works out the steps that lead from one list of rows to the next. With
 * unique keys the steps come in three kinds: gone rows are removed from the back, then one pass in
 * the new order inserts new rows and moves kept ones up. A working list of keys repeats each step,
 * so every index holds for the rows as the earlier steps left them. With a repeated key on either
 * side, only the stretch between the matching ends is adjusted.
 */
#include "kvo_cut_card_rows.h"

#include "model/kvo_team.h"

#include <QSet>

#include <algorithm>

namespace {

using Step = KvoCutCardRowStep;

// Stops at the first repeated key, leaving the set incomplete; the caller uses the sets only when
// both lists pass. Two empty sync ids count as a repeat.
bool uniqueKeys(const std::vector<KvoCutCardRow>& rows, QSet<QString>* keys) {
    keys->reserve(static_cast<qsizetype>(rows.size()));
    for (const KvoCutCardRow& row : rows) {
        if (keys->contains(row.key)) {
            return false;
        }
        keys->insert(row.key);
    }
    return true;
}

// Rows matched from the front and from the back; the stretch between is replaced in place.
std::vector<Step> stretchSteps(const std::vector<KvoCutCardRow>& before, const std::vector<KvoCutCardRow>& after) {
    const std::size_t common = std::min(before.size(), after.size());
    std::size_t front = 0;
    while (front < common && before[front].key == after[front].key) {
        ++front;
    }
    std::size_t back = 0;
    // Limited to common - front so that no row is matched from both ends: [x, x] against [x, x, x]
    // gives front 2 and back 0, hence one insert at 2.
    while (back < common - front && before[before.size() - 1 - back].key == after[after.size() - 1 - back].key) {
        ++back;
    }
    const int removed = static_cast<int>(before.size() - front - back);
    const int inserted = static_cast<int>(after.size() - front - back);
    // The surplus starts behind the rows that are replaced in place. From [a, a, b] to [a, c, d,
    // b], front and back are 1, removed is 1 and inserted 2, so one row is inserted at 2.
    const int at = static_cast<int>(front) + std::min(removed, inserted);
    if (inserted > removed) {
        return {Step{Step::Kind::insert, at, inserted - removed, 0}};
    }
    if (removed > inserted) {
        return {Step{Step::Kind::remove, at, removed - inserted, 0}};
    }
    return {};
}

} // namespace

std::vector<KvoCutCardRow> kvoCutCardRows(const KvoTeam* team, const KvoCutsPanelFlags& flags) {
    std::vector<KvoCutCardRow> rows;
    if (!team) {
        return rows;
    }
    rows.reserve(static_cast<std::size_t>(team->segments().size()));
    int index = 0;
    for (const KvoSegment& cut : team->segments()) {
        KvoCutCardRow row;
        row.key = cut.syncId();
        row.inputs = kvoCutCardInputs(cut, index, flags);
        row.seekMs = kvoCutSeekTarget(cut) / 1000;
        row.displayName = kvoCutDisplayName(cut, index);
        rows.push_back(std::move(row));
        ++index;
    }
    return rows;
}

std::vector<KvoCutCardRowStep> kvoCutCardRowSteps(const std::vector<KvoCutCardRow>& before,
                                                  const std::vector<KvoCutCardRow>& after) {
    QSet<QString> beforeKeys;
    QSet<QString> afterKeys;
    if (!uniqueKeys(before, &beforeKeys) || !uniqueKeys(after, &afterKeys)) {
        return stretchSteps(before, after);
    }
    std::vector<Step> steps;
    // The keys as the steps so far have left the rows.
    std::vector<QString> rows;
    rows.reserve(before.size());
    for (const KvoCutCardRow& row : before) {
        rows.push_back(row.key);
    }
    // Cuts that are gone, from the back, a stretch at a time.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0;) {
        if (afterKeys.contains(rows[i])) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && !afterKeys.contains(rows[i])) {
            --i;
        }
        // Here i is the row before the stretch, or -1. For [a, b, c, d] becoming [a, d], last is 2
        // and i is 0: remove 2 rows from 1. Going backwards keeps the lower indexes valid.
        steps.push_back(Step{Step::Kind::remove, i + 1, last - i, 0});
        rows.erase(rows.begin() + i + 1, rows.begin() + last + 1);
    }
    // Then row by row in the new order: a new cut comes in (with the new cuts right behind it), a
    // kept cut found further down moves up.
    for (int i = 0; i < static_cast<int>(after.size()); ++i) {
        // Rows before i already match the new order, so only the rest has to be looked at.
        if (i < static_cast<int>(rows.size()) && rows[i] == after[i].key) {
            continue;
        }
        if (!beforeKeys.contains(after[i].key)) {
            int count = 1;
            while (i + count < static_cast<int>(after.size()) && !beforeKeys.contains(after[i + count].key)) {
                ++count;
            }
            steps.push_back(Step{Step::Kind::insert, i, count, 0});
            for (int n = 0; n < count; ++n) {
                rows.insert(rows.begin() + i + n, after[i + n].key);
            }
            // The loop's own ++i adds the last one, so the pass continues right behind the
            // inserted rows.
            i += count - 1;
            continue;
        }
        // Always found: only gone keys were removed, and the rows up to i hold other keys.
        const auto found = std::find(rows.begin() + i + 1, rows.end(), after[i].key);
        const int from = static_cast<int>(found - rows.begin());
        steps.push_back(Step{Step::Kind::move, from, 1, i});
        // Repeats the move on the keys: [a, b, c] with c wanted at 0 becomes [c, a, b], the rows
        // between sliding down by one.
        std::rotate(rows.begin() + i, found, found + 1);
    }
    return steps;
}
