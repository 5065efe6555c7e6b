#pragma once

#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What applying one received event did to the team list.
enum class KvoPellarApplyResult {
    applied, // the team list changed
    ignored, // nothing changed (unknown team, a guard, a type without effect)
    failed,  // an error; the event is neither acknowledged nor taken from the deferred list
};

// Seasons closer than this count as the same one.
inline constexpr double kvoPellarSeasonTolerance = 0.001;

// The items of the order's ids first (ids without an item skipped, a repeated id only at its first
// place), then every item whose id is not in the order, in its old order.
template <typename T>
QList<T> kvoPellarOrderedByIds(const QList<T>& items, const QStringList& order,
                               const std::function<QString(const T&)>& idOf) {
    QList<T> result;
    QSet<QString> placed;
    for (const QString& id : order) {
        if (placed.contains(id)) {
            continue;
        }
        for (const T& item : items) {
            if (idOf(item) == id) {
                result.append(item);
                placed.insert(id);
                break;
            }
        }
    }
    for (const T& item : items) {
        if (!placed.contains(idOf(item))) {
            result.append(item);
        }
    }
    return result;
}

// The entries of a JSON list as texts; none for anything else.
QStringList kvoPellarOrderIds(const KvoJson& value);

// The team with its modified marker moved up to the event's marker; unchanged when the event has
// none or an older one (a value taken for its own, newer marker never moves the team's back).
KvoTeam kvoPellarStampMarker(const KvoTeam& team, std::optional<double> marker);

// The team-level values an event of that type sets, as the keys of their field markers: the two
// volumes (each named in the payload by its key: "volMain", "volCz"), the pause-reset mode, the
// names ("team.meta"), the active program, and per program its eight counts and its cut order (an
// empty program id names the team's active program). None for every other type.
QStringList kvoPellarFieldKeys(const QString& type, const KvoJson& payload, const KvoTeam& team);
// The value a local event of that type marks as set now: the one value of kvoPellarFieldKeys, and
// the names for a team snapshot. None for the volumes: each is marked at its edit, and their event
// carries both.
std::optional<QString> kvoPellarLocalFieldKey(const QString& type, const KvoJson& payload,
                                              const KvoTeam& team);
// The marker of the value an event carries: "fieldModified" with "fieldModifiedBy" (else the
// sender); from a sender without field markers its "teamModified" (and the other team marker
// keys) by the sender; none without either.
std::optional<KvoFieldMarker> kvoPellarEventFieldMarker(const KvoJson& payload, const QString& sourceServerId);
// The marker of one of the values (keys, from kvoPellarFieldKeys) an event carries. Of several
// values each has "<key>Modified" with "<key>ModifiedBy" (else the sender), none when it lacks
// them; from a sender that writes none of these, the event's marker stands for each.
std::optional<KvoFieldMarker> kvoPellarEventValueMarker(const KvoJson& payload, const QString& sourceServerId,
                                                        const QString& key, const QStringList& keys);
// Whether an incoming value replaces the local one: always when the local value has no marker;
// otherwise when the incoming value has a marker that is not before the local one.
bool kvoPellarFieldChangeTaken(const std::optional<KvoFieldMarker>& incoming,
                               const std::optional<KvoFieldMarker>& local);
// The team with the value's marker set; unchanged without a marker.
KvoTeam kvoPellarWithFieldMarker(const KvoTeam& team, const QString& key,
                                 const std::optional<KvoFieldMarker>& marker);

// A cut merged into one program of a team by its sync id and revision history.
struct KvoPellarCutMerge {
    bool changed = false;
    bool unknownProgram = false;          // the named program does not exist; nothing changed
    bool conflict = false;                // both sides changed the cut; the merged cut is to be sent back
    KvoTeam team;                         // the team after the merge
    QString programId;                    // the program merged into
    std::optional<KvoSegment> sendBack{}; // the merged cut to queue back to the peers
    int sendBackIndex = 0;
};
// A missing sync id becomes "cut-" + base36(FNV-1a("<team id>:<index>")), a missing revision the
// legacy one. A cut the program lacks is inserted at the index limited to the list (not at all
// when the program holds kvoCutsPerProgramMax cuts already); a known one is
// kept, replaced or merged as its history says. The team's modified marker never changes.
KvoPellarCutMerge kvoMergePellarCut(const KvoTeam& team, KvoSegment cut, int index, const QString& programId);

// A peer's cut is behind the local one: the peer lacks its sync id or holds one of its ancestors.
bool kvoPellarLocalCutAhead(const KvoSegment& local, const KvoSegmentList& peerCuts);
