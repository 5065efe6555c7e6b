// Cut conflicts that older versions stored: resolved once, while nothing plays.
#include "kvo_pellar_sync.h"

#include "model/kvo_cut_merge.h"
#include "util/kvo_lenient.h"

#include <algorithm>

// Starts the resolver without waiting for it. If playback is busy or the host is not mounted, the
// resolver returns at once and the conflicts stay stored for a later call.
void KvoPellarSync::_schedulePellarNotice() {
    if (!_pellarCutConflicts.empty()) {
        startUnawaited(_resolvePendingPellarCutConflicts(),
                       QStringLiteral("Cut-Konflikte konnten nicht aufgelöst werden: "));
    }
}

// Folds the stored variants into the current local cuts, puts the teams back, empties the conflict
// list, queues the merged cuts for the peers and then saves.
QCoro::Task<> KvoPellarSync::_resolvePendingPellarCutConflicts() {
    if (_pellarResolvingConflicts || m_host.pellarPlaybackBusy() || _pellarCutConflicts.empty() ||
        !m_host.pellarMounted()) {
        co_return;
    }
    // The object may be gone when a co_await returns. This copy keeps the flag readable, so it can
    // be checked before any member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    _pellarResolvingConflicts = true;
    struct Resolved {
        QString teamId;
        KvoSegment cut;
        int index = 0;
    };
    std::vector<Resolved> resolved;
    try {
        // Iterates over a copy, so the calls into the host inside the loop cannot disturb the
        // iteration.
        const std::vector<KvoJson> conflicts = _pellarCutConflicts;
        for (const KvoJson& conflict : conflicts) {
            const QString teamId = kvoReadText(kvoField(conflict, "teamId"));
            const QString cutId = kvoReadText(kvoField(conflict, "cutId"));
            const std::optional<KvoTeam> team = teamById(teamId);
            // A conflict whose team or cut no longer exists is skipped here and dropped by the
            // clear() below.
            if (!team) {
                continue;
            }
            KvoSegmentList cuts = team->segments();
            const auto found = std::find_if(cuts.begin(), cuts.end(),
                                            [&](const KvoSegment& cut) { return cut.syncId() == cutId; });
            if (found == cuts.end()) {
                continue;
            }
            // Starts from the cut as it is now and folds the variants in one by one: with variants
            // A and B the result is resolve(resolve(local, A), B).
            KvoSegment merged = *found;
            const KvoJson& variants = kvoField(conflict, "variants");
            if (variants.is_array()) {
                for (const KvoJson& variant : variants) {
                    const KvoJson& cut = kvoField(variant, "cut");
                    if (variant.is_object() && cut.is_object()) {
                        merged = resolveKvoCutConflict(merged, KvoSegment::fromJson(cut));
                    }
                }
            }
            const int index = static_cast<int>(found - cuts.begin());
            cuts[index] = merged;
            KvoTeam::Changes changes;
            changes.segments = cuts;
            // Put back after each conflict, so that a second conflict in the same team builds on
            // the cuts merged so far.
            m_host.pellarReplaceTeam(teamId, [&](const KvoTeam& t) { return t.copyWith(changes); });
            resolved.push_back({teamId, merged, index});
        }
        // No co_await lies between the copy and this clear, so no other coroutine can add a
        // conflict that would be lost here.
        _pellarCutConflicts.clear();
        const int count = static_cast<int>(resolved.size());
        if (count > 0) {
            const QString message =
                count == 1
                    ? QStringLiteral("Eine unterschiedliche Cut-Zeit wurde automatisch nach dem neuesten "
                                     "Änderungsstand übernommen.")
                    : QString::number(count) +
                          QStringLiteral(" unterschiedliche Cut-Zeiten wurden automatisch "
                                         "nach dem neuesten Änderungsstand übernommen.");
            _pellarLastNotice = KvoJson{{"kind", "info"},
                                        {"title", "Cuts automatisch synchronisiert"},
                                        {"message", kvoToUtf8(message)}};
        }
        m_host.pellarRebuild();
        for (const Resolved& entry : resolved) {
            // Read again because a later conflict may have changed the same team after this entry
            // was noted.
            if (const std::optional<KvoTeam> team = teamById(entry.teamId)) {
                _queueCutUpsert(*team, entry.cut, entry.index, team->resolvedActiveProgramId());
            }
        }
        // A run that merged cuts saves with a backup; one that merely dropped outdated entries
        // saves plainly.
        if (count > 0) {
            co_await m_host.pellarSaveLocalStateWithBackup();
        } else {
            co_await m_host.pellarSaveLocalState();
        }
        if (!*alive) {
            co_return;
        }
        if (count > 0 && m_host.pellarMounted()) {
            m_host.pellarShowNotice(count == 1
                                        ? QStringLiteral("Cut-Zeit automatisch synchronisiert")
                                        : QString::number(count) +
                                              QStringLiteral(" Cut-Zeiten automatisch synchronisiert"));
        }
    } catch (...) {
        // The flag is released on failure too, or the guard at the top would turn away every later
        // run.
        if (*alive) {
            _pellarResolvingConflicts = false;
        }
        throw;
    }
    _pellarResolvingConflicts = false;
}
