// The notice button of the Pellar section: stored cut conflicts first, then the pending song
// offers and their decisions, else the last notice again.
#include "kvo_pellar_notice.h"
#include "kvo_pellar_notice_dialogs.h"
#include "kvo_pellar_songs.h"
#include "kvo_pellar_sync.h"

#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <algorithm>

namespace {

// How long "Später" holds the offers back.
constexpr std::int64_t kNoticeSnoozeMicros = 600LL * 1000 * 1000;

const QString kNoticeSaveFailure = QStringLiteral("Lokales Config-Backup fehlgeschlagen: ");

} // namespace

QString KvoPellarSync::_pellarSongLabel(const KvoJson& offer) {
    return kvoPellarSongLabel(offer);
}

// Handles one kind of matter per call, in the order cut conflicts, song offers, last notice. It
// does nothing while the page is unmounted, another notice is open or playback is busy.
QCoro::Task<> KvoPellarSync::_showNextPellarNotice() {
    if (!m_host.pellarMounted() || _pellarNoticeOpen || m_host.pellarPlaybackBusy()) {
        co_return;
    }
    if (!_pellarCutConflicts.empty()) {
        co_await _resolvePendingPellarCutConflicts();
        co_return;
    }
    // Both are copied because the members can change while a dialog is open;
    // _finishPellarSongOffer, for one, erases entries from _pellarSongOffers.
    std::vector<KvoJson> offers = _pellarSongOffers;
    const std::optional<KvoJson> notice = _pellarLastNotice;
    if (offers.empty() && !notice) {
        m_host.pellarAppendLog(QStringLiteral("Pellar: Keine Synchronisationsmeldung vorhanden."));
        co_return;
    }
    // This copy lives in the coroutine's frame, so the flag can still be read when the object is
    // gone. After a co_await it has to be checked before any member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    // Set before the first wait, so a second call during the dialog stops at the check at the top.
    // Each way out with the object still alive must reset it, or no later notice could open.
    _pellarNoticeOpen = true;
    try {
        if (!offers.empty()) {
            co_await _showPellarSongOffers(std::move(offers));
        } else {
            // What the dialog shows no longer counts as open.
            kvoMarkPellarInfoNoticesShown(_pellarInfoNotices);
            m_host.pellarRebuild();
            if (_pellarNoticeDialogs) {
                co_await _pellarNoticeDialogs->showNotice(kvoPellarNoticeTitle(notice),
                                                          kvoPellarNoticeMessage(notice));
            }
        }
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the save is started without waiting for
        // it, and the exception then goes on to the caller.
        if (*alive) {
            _pellarNoticeOpen = false;
            startUnawaited(m_host.pellarSaveLocalState(), kNoticeSaveFailure);
        }
        throw;
    }
    if (!*alive) {
        co_return;
    }
    _pellarNoticeOpen = false;
    startUnawaited(m_host.pellarSaveLocalState(), kNoticeSaveFailure);
}

// Asks once for the whole list and applies the one answer to each offer in list order.
QCoro::Task<> KvoPellarSync::_showPellarSongOffers(std::vector<KvoJson> offers) {
    if (!m_host.pellarMounted() || offers.empty()) {
        co_return;
    }
    std::vector<int> sourceCounts;
    for (const KvoJson& offer : offers) {
        sourceCounts.push_back(static_cast<int>(kvoPellarOfferSources(offer).size()));
    }
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<KvoPellarSongChoice> choice;
    // Without dialogs the choice stays empty and is handled below like "Später".
    if (_pellarNoticeDialogs) {
        choice =
            co_await _pellarNoticeDialogs->askSongOffers(kvoPellarSongOfferContent(offers, sourceCounts));
    }
    if (!*alive) {
        co_return;
    }
    // Closing the dialog without a choice counts as Later. The offers stay in the list; only the
    // hold time is set, 600,000,000 microseconds or ten minutes from now.
    if (!choice || *choice == KvoPellarSongChoice::Later) {
        _pellarNoticeSnoozedUntil = m_clock.nowMicros() + kNoticeSnoozeMicros;
        co_return;
    }
    // A real decision ends any hold left by an earlier "Später".
    _pellarNoticeSnoozedUntil.reset();
    int count = 0;
    for (const KvoJson& offer : offers) {
        if (*choice == KvoPellarSongChoice::Accept) {
            // Downloads run strictly one after the other.
            if (co_await _acceptPellarSongOffer(offer)) {
                ++count;
            }
        } else {
            co_await _finishPellarSongOffer(offer, false);
            ++count;
        }
        if (!*alive) {
            co_return;
        }
    }
    if (!m_host.pellarMounted() || count == 0) {
        co_return;
    }
    const KvoPellarSongSummary summary = kvoPellarSongSummary(*choice, count);
    // Replaces the notice of a single decision that _finishPellarSongOffer put in the same field,
    // so the last notice speaks for the whole batch.
    _pellarLastNotice = summary.notice;
    m_host.pellarRebuild();
    m_host.pellarShowNotice(summary.successText);
    co_await m_host.pellarSaveLocalState();
}

// Records one decision: dismissed version, decision map, journal line, then the visible list and
// the saved state. The offer is taken by value, so erasing list entries below cannot invalidate
// it.
QCoro::Task<> KvoPellarSync::_finishPellarSongOffer(KvoJson offer, bool accepted) {
    const QString versionKey = kvoReadText(kvoField(offer, "versionKey"));
    if (!versionKey.isEmpty()) {
        _pellarDismissedSongVersions.insert(versionKey);
        // Assigning by version key means that a later decision on the same version replaces the
        // earlier one.
        _pellarSongDecisions[kvoToUtf8(versionKey)] =
            KvoPellarSongDecision{.action = QString::fromLatin1(accepted ? kvoPellarDecisionAccepted
                                                                         : kvoPellarDecisionKeepLocal),
                                  .decidedAt = kvoIsoFromMicros(m_clock.nowMicros()),
                                  .identityKey = kvoPellarOfferIdentityKey(offer),
                                  .contentHash = kvoReadText(kvoField(offer, "contentHash"))}
                .toJson();
        // The set gives its values in no fixed order; sorting keeps the stored list the same for
        // the same content.
        QStringList sorted = _pellarDismissedSongVersions.values();
        std::sort(sorted.begin(), sorted.end());
        // A failed write is only logged. The decision stays in memory and the remaining steps
        // still run.
        if (!m_preferences.setStringList(QStringLiteral("kvo_pellar_dismissed_song_versions"), sorted)) {
            m_host.pellarAppendLog(
                QStringLiteral("Pellar: Liedentscheidungen konnten nicht gespeichert werden."));
        }
    }
    _appendPellarJournal(QStringLiteral("song_decision_saved"), offer, QStringLiteral("in"), std::nullopt,
                         accepted ? QStringLiteral("accepted") : QStringLiteral("keep_local"));
    // The list and the last notice change only while the page is mounted, but the local state is
    // saved in either case.
    if (m_host.pellarMounted()) {
        std::erase_if(_pellarSongOffers, [&](const KvoJson& listed) {
            return kvoReadText(kvoField(listed, "versionKey")) == versionKey;
        });
        _pellarLastNotice = kvoPellarSongDecisionNotice(offer, accepted);
        m_host.pellarRebuild();
    }
    co_await m_host.pellarSaveLocalState();
}
