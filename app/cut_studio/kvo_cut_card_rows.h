#pragma once

// The rows of the cuts panel's card grid and how one list of rows becomes the next: the steps that
// insert, remove or move rows, so the grid builds only the cards of new cuts and every other card
// stays with its cut.

#include "kvo_cuts_panel_rules.h"

#include <QString>

#include <cstdint>
#include <vector>

class KvoTeam;

// One cut's card as the grid shows it, apart from what follows the playing position.
struct KvoCutCardRow {
    QString key; // the cut's sync id: what a row is followed by through inserts, removals and moves
    KvoCutCardInputs inputs;
    std::int64_t seekMs = 0; // where the number badge and the locate button seek
    QString displayName;     // what the range picker shows

    bool operator==(const KvoCutCardRow&) const = default;
};

// One row per cut of the team, in list order; none without a team.
std::vector<KvoCutCardRow> kvoCutCardRows(const KvoTeam* team, const KvoCutsPanelFlags& flags);

// One step from the old rows towards the new ones, applied in order, each on the rows the steps
// before it left:
// - remove: rows first .. first + count - 1 go;
// - insert: the new rows first .. first + count - 1 (as numbered in the new list) come in at first;
// - move: row first moves to row `to` (always upwards: to < first).
// After the last step the rows have the new keys in the new order; rows whose values differ are
// then changed in place.
struct KvoCutCardRowStep {
    enum class Kind { remove, insert, move };
    Kind kind = Kind::insert;
    int first = 0;
    int count = 1;
    int to = 0;

    bool operator==(const KvoCutCardRowStep&) const = default;
};
// With unique keys on both sides every kept cut keeps its row; with a key twice (or two cuts
// without a sync id) rows are matched from either end and the differing stretch between is
// replaced in place, its surplus removed or inserted at its end.
std::vector<KvoCutCardRowStep> kvoCutCardRowSteps(const std::vector<KvoCutCardRow>& before,
                                                  const std::vector<KvoCutCardRow>& after);
