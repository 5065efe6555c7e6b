/*
 * Runs the picker in which a user searches count tracks, listens to one and answers with a choice,
 * an import request or nothing. The preview steps are coroutines over one shared player; after
 * their awaits they check that the dialog state still exists and is open before they touch its
 * members. Every way out, the destructor included, ends in finish(), which gives the player up for
 * release and then completes the outcome.
 */
#include "kvo_cadenzo_picker.h"

#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_audio_player.h"
#include "kvo_dialog_outcome.h"
#include "kvo_team_dialog_rules.h"

#include <QPointer>

#include <exception>

namespace {

// The player leaves with the dialog; its release is awaited here, not by the closed dialog. A
// preview step still running keeps its own reference until it ends.
QCoro::Task<> releasePlayer(std::shared_ptr<KvoPreviewPlayer> player) {
    if (player) {
        co_await player->release();
    }
}

} // namespace

KvoEnginePreviewPlayer::KvoEnginePreviewPlayer(KvoAudioEngine& engine)
    : m_player(engine.createPlayer(QStringLiteral("cz-preview"))) {}

KvoEnginePreviewPlayer::~KvoEnginePreviewPlayer() = default;

QCoro::Task<> KvoEnginePreviewPlayer::stop() {
    co_await m_player->stop();
}

QCoro::Task<> KvoEnginePreviewPlayer::setSource(QString path) {
    if (m_player->source() != path) {
        // The track heard before goes before the next one is decoded: never both at once.
        co_await m_player->releaseSource();
    }
    co_await m_player->setSource(path);
}

QCoro::Task<> KvoEnginePreviewPlayer::resume() {
    co_await m_player->resume();
}

QCoro::Task<> KvoEnginePreviewPlayer::release() {
    co_await m_player->dispose();
}

KvoCadenzoPickerDialogState::KvoCadenzoPickerDialogState(QList<KvoCadenzoTrackEntry> entries,
                                                         const KvoPreviewPlayerFactory& players,
                                                         QObject* parent)
    : QObject(parent), m_entries(std::move(entries)),
      m_player(players ? std::shared_ptr<KvoPreviewPlayer>(players()) : nullptr),
      m_outcome(std::make_shared<KvoDialogOutcome<KvoCadenzoPickerResult>>()) {}

// Destroying an open state counts as closing without an answer, so an opener awaiting the outcome
// is resumed instead of staying suspended. After an earlier answer finish() returns at once.
KvoCadenzoPickerDialogState::~KvoCadenzoPickerDialogState() {
    finish(std::nullopt);
}

bool KvoCadenzoPickerDialogState::isOpen() const {
    return !m_outcome->done();
}

void KvoCadenzoPickerDialogState::setQuery(const QString& query) {
    if (query != m_query) {
        m_query = query;
        Q_EMIT changed();
    }
}

// Filters afresh on each read. All four properties share changed(), so QML also reads the list
// again when only the preview state moves.
QVariantList KvoCadenzoPickerDialogState::visibleEntries() const {
    QVariantList list;
    for (const KvoCadenzoTrackEntry& entry : kvoFilterCadenzoEntries(m_entries, m_query)) {
        list.append(QVariantMap{{QStringLiteral("relativePath"), entry.relativePath},
                                {QStringLiteral("name"), entry.name},
                                {QStringLiteral("path"), entry.path}});
    }
    return list;
}

void KvoCadenzoPickerDialogState::togglePreview(const QString& path) {
    if (isOpen() && m_player) {
        runTogglePreview(path);
    }
}

QCoro::Task<> KvoCadenzoPickerDialogState::runTogglePreview(QString path) {
    // The task runs on after its caller drops it, so this object may be deleted during an await;
    // the guard is null then.
    QPointer<KvoCadenzoPickerDialogState> self(this);
    // finish() moves m_player away, so the local reference is what keeps the player alive across
    // the awaits.
    const std::shared_ptr<KvoPreviewPlayer> player = m_player;
    try {
        if (m_previewing && m_previewPath == path) {
            co_await player->stop();
            if (self && self->isOpen()) {
                // m_previewPath keeps the stopped track; only m_previewing tells whether it plays.
                // Toggling the same path again therefore fails the test above and starts it anew.
                m_previewing = false;
                Q_EMIT changed();
            }
            co_return;
        }
        co_await player->stop();
        if (!self || !self->isOpen()) {
            co_return;
        }
        co_await player->setSource(path);
        if (!self || !self->isOpen()) {
            co_return;
        }
        co_await player->resume();
    } catch (const std::exception& error) {
        // A file that cannot be played starts no preview.
        qWarning("Cadenzo-Vorhören fehlgeschlagen: %s", error.what());
        co_return;
    }
    if (self && self->isOpen()) {
        m_previewPath = path;
        m_previewing = true;
        Q_EMIT changed();
    }
}

void KvoCadenzoPickerDialogState::selectTrack(const QString& path) {
    if (!isOpen()) {
        return;
    }
    // QML passes the full path, but the answer carries relativePath. A path that matches no entry
    // gives no answer and leaves the picker open.
    for (const KvoCadenzoTrackEntry& entry : std::as_const(m_entries)) {
        if (entry.path == path) {
            runSelectTrack(entry.relativePath);
            return;
        }
    }
}

QCoro::Task<> KvoCadenzoPickerDialogState::runSelectTrack(QString relativePath) {
    QPointer<KvoCadenzoPickerDialogState> self(this);
    if (m_player) {
        try {
            const std::shared_ptr<KvoPreviewPlayer> player = m_player;
            co_await player->stop();
        } catch (const std::exception& error) {
            // A failed stop is only logged, so the choice still goes through.
            qWarning("Cadenzo-Vorhören ließ sich nicht stoppen: %s", error.what());
        }
    }
    // The picker may have been cancelled while the stop was awaited; that earlier ending stands.
    if (self && self->isOpen()) {
        finish(KvoCadenzoPickerResult{relativePath, false});
    }
}

void KvoCadenzoPickerDialogState::requestImport() {
    finish(KvoCadenzoPickerResult{std::nullopt, true});
}

void KvoCadenzoPickerDialogState::cancel() {
    finish(std::nullopt);
}

void KvoCadenzoPickerDialogState::finish(std::optional<KvoCadenzoPickerResult> result) {
    if (!isOpen()) {
        return;
    }
    // The order matters: complete() resumes the opener inside the call, so the player is handed
    // over first and no member is touched afterwards.
    releasePlayer(std::move(m_player));
    m_outcome->complete(std::move(result));
}
