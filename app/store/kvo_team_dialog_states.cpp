/*
 * Holds what the user enters in the dialogs that create, edit and delete a team, and turns it into
 * one answer. Setters store the raw text and emit a change signal; getters ask the rules functions
 * for their texts in the current language. Saving trims the texts, copies the drafts and completes
 * a shared outcome; cancelling completes it with none, or with false in the delete dialog. That
 * outcome also decides whether a create or edit dialog counts as open, so save and cancel emit
 * formChanged after completing it. File picking runs as a coroutine, so its targets are checked
 * again once the picker returns.
 */
#include "kvo_team_dialog_states.h"

#include "kvo_dialog_outcome.h"
#include "kvo_file_picker.h"
#include "kvo_team_dialog_rules.h"
#include "l10n/kvo_locale_controller.h"
#include "util/kvo_clock.h"

#include <exception>

namespace {

// Asked anew on each call rather than cached, so a text read after a language switch comes out in
// the new language.
bool english() {
    return KvoLocaleController::instance().isEnglish();
}

} // namespace

// ---- Draft items ----

KvoExtraTrackDraftItem::KvoExtraTrackDraftItem(KvoExtraTrackDraft draft, QObject* parent)
    : QObject(parent), m_draft(std::move(draft)) {
    // buttonText depends on the language, so a switch must reach the row as changed.
    // KvoMainProgramDraftItem needs no such connection, because its subtitle rule takes no
    // language.
    connect(&KvoLocaleController::instance(), &KvoLocaleController::localizationsChanged, this,
            &KvoExtraTrackDraftItem::changed);
}

void KvoExtraTrackDraftItem::setName(const QString& name) {
    // Equal text emits nothing, so a field that writes back the value it was just given starts no
    // further round of signals.
    if (name == m_draft.name) {
        return;
    }
    m_draft.name = name;
    Q_EMIT changed();
}

QString KvoExtraTrackDraftItem::buttonText() const {
    return kvoExtraTrackButtonText(m_draft, english());
}

void KvoExtraTrackDraftItem::setPicked(const KvoPickedFile& file) {
    m_draft.pickedPath = file.path;
    m_draft.pickedName = file.name;
    // The new pick replaces the stored track, so the draft never carries both after a pick.
    m_draft.track.clear();
    Q_EMIT changed();
}

KvoMainProgramDraftItem::KvoMainProgramDraftItem(KvoMainProgramDraft draft, QObject* parent)
    : QObject(parent), m_draft(std::move(draft)) {}

void KvoMainProgramDraftItem::setName(const QString& name) {
    if (name == m_draft.name) {
        return;
    }
    m_draft.name = name;
    Q_EMIT changed();
}

QString KvoMainProgramDraftItem::trackSubtitle() const {
    return kvoMainProgramTrackSubtitle(m_draft);
}

void KvoMainProgramDraftItem::setPicked(const KvoPickedFile& file) {
    m_draft.pickedPath = file.path;
    m_draft.pickedName = file.name;
    m_draft.track.clear();
    Q_EMIT changed();
}

// ---- Shared part ----

KvoTeamDialogStateBase::KvoTeamDialogStateBase(KvoClock& clock, KvoFilePicker* picker, QObject* parent)
    : QObject(parent), m_clock(clock), m_picker(picker) {
    // The language-dependent properties of the create and edit dialogs have formChanged as their
    // notifier, so this one connection refreshes them all.
    connect(&KvoLocaleController::instance(), &KvoLocaleController::localizationsChanged, this,
            &KvoTeamDialogStateBase::formChanged);
}

KvoTeamDialogStateBase::~KvoTeamDialogStateBase() = default;

void KvoTeamDialogStateBase::setMusicSetup(const QString& setup) {
    // Anything but exactly "extended" becomes "compact": "Extended" or an empty setup from a
    // stored team ends up compact. The comparison below uses this normalised value, so an unknown
    // setup on a compact dialog emits nothing.
    const QString value = setup == kvoMusicSetupExtended ? kvoMusicSetupExtended : kvoMusicSetupCompact;
    if (value == m_musicSetup) {
        return;
    }
    m_musicSetup = value;
    Q_EMIT formChanged();
}

QString KvoTeamDialogStateBase::musicSetupDescription() const {
    return kvoMusicSetupDescription(m_musicSetup, english());
}

QList<QObject*> KvoTeamDialogStateBase::extraTrackObjects() const {
    // A list of derived pointers does not convert to a list of QObject pointers, so the new list
    // is built element by element from the iterators.
    return {m_extraTracks.cbegin(), m_extraTracks.cend()};
}

QList<KvoExtraTrackDraft> KvoTeamDialogStateBase::extraTrackDrafts() const {
    QList<KvoExtraTrackDraft> drafts;
    for (const KvoExtraTrackDraftItem* item : m_extraTracks) {
        drafts.append(item->draft());
    }
    return drafts;
}

// Appends without clearing, which fits its one call, from the edit dialog's constructor, where the
// list is still empty. The items are children of this state and die with it.
void KvoTeamDialogStateBase::setExtraTracks(const QList<KvoExtraTrackDraft>& drafts) {
    for (const KvoExtraTrackDraft& draft : drafts) {
        m_extraTracks.append(new KvoExtraTrackDraftItem(draft, this));
    }
    Q_EMIT extraTracksChanged();
}

void KvoTeamDialogStateBase::addExtraTrack() {
    // The draft joins a list that belongs to the extended setup, so the setup switches first;
    // formChanged goes out only if it was compact.
    setMusicSetup(kvoMusicSetupExtended);
    m_extraTracks.append(new KvoExtraTrackDraftItem(kvoNewExtraTrackDraft(m_clock.nowMicros()), this));
    Q_EMIT extraTracksChanged();
}

void KvoTeamDialogStateBase::removeExtraTrack(QObject* draft) {
    auto* item = qobject_cast<KvoExtraTrackDraftItem*>(draft);
    // Only an item still in the list gets past here. A second tap on a row already removed finds
    // nothing, so it neither signals nor schedules another deletion.
    if (!item || !m_extraTracks.removeOne(item)) {
        return;
    }
    Q_EMIT extraTracksChanged();
    item->deleteLater(); // its row may still be running the tap that removed it
}

void KvoTeamDialogStateBase::pickExtraTrack(QObject* draft) {
    auto* item = qobject_cast<KvoExtraTrackDraftItem*>(draft);
    if (item && m_extraTracks.contains(item)) {
        pickInto(QPointer<KvoExtraTrackDraftItem>(item));
    }
}

// The draft is held by QPointer because its row can be removed while the picker is open. After the
// await only the coroutine's own file and draft are used, not this, so the dialog may be gone by
// then.
QCoro::Task<> KvoTeamDialogStateBase::pickInto(QPointer<KvoExtraTrackDraftItem> draft) {
    const std::optional<KvoPickedFile> file = co_await runPicker();
    if (file && draft) {
        draft->setPicked(*file);
    }
}

QCoro::Task<std::optional<KvoPickedFile>> KvoTeamDialogStateBase::runPicker() {
    if (!m_picker) {
        co_return std::nullopt;
    }
    // The dialog can be destroyed during the await, so self must be tested before isOpen is called
    // on it. A dialog that was merely closed still exists but takes no file any more.
    QPointer<KvoTeamDialogStateBase> self(this);
    std::optional<KvoPickedFile> file;
    try {
        const QString title;
        file = co_await m_picker->pickAudioFile(title);
    } catch (const std::exception&) {
        // A failing picker changes nothing.
        co_return std::nullopt;
    }
    if (!self || !self->isOpen() || !file || file->path.isEmpty()) {
        co_return std::nullopt;
    }
    co_return file;
}

// ---- Create dialog ----

KvoTeamCreateDialogState::KvoTeamCreateDialogState(KvoClock& clock, KvoFilePicker* picker, QObject* parent)
    : KvoTeamDialogStateBase(clock, picker, parent),
      m_outcome(std::make_shared<KvoDialogOutcome<KvoTeamCreateResult>>()) {}

bool KvoTeamCreateDialogState::isOpen() const {
    // There is no separate open flag: the dialog is open until its outcome has been completed.
    return !m_outcome->done();
}

KvoTeamCreateDialogState::~KvoTeamCreateDialogState() {
    // Destruction counts as dismissal. Holders of outcome() share ownership, so they can still
    // read the answer after this state has gone.
    m_outcome->complete(std::nullopt);
}

void KvoTeamCreateDialogState::setName(const QString& value) {
    if (value != m_name) {
        m_name = value;
        Q_EMIT formChanged();
    }
}

void KvoTeamCreateDialogState::setClub(const QString& value) {
    if (value != m_club) {
        m_club = value;
        Q_EMIT formChanged();
    }
}

void KvoTeamCreateDialogState::setCategory(const QString& value) {
    if (value != m_category) {
        m_category = value;
        Q_EMIT formChanged();
    }
}

QString KvoTeamCreateDialogState::trackSubtitle() const {
    return kvoCreateTrackSubtitle(m_trackName, english());
}

bool KvoTeamCreateDialogState::canSave() const {
    // At the cap capText is not empty, so a fully filled form still cannot be saved. setTeamCount
    // emits formChanged, which re-evaluates this while the dialog is open.
    return capText().isEmpty() && kvoTeamCreateCanSave(m_name, m_club, m_category, m_trackPath);
}

void KvoTeamCreateDialogState::setTeamCount(qsizetype count) {
    if (count != m_teamCount) {
        m_teamCount = count;
        Q_EMIT formChanged();
    }
}

QString KvoTeamCreateDialogState::capText() const {
    return kvoTeamCreateCapText(m_teamCount, english());
}

void KvoTeamCreateDialogState::pickTrack() {
    pickMainTrack();
}

QCoro::Task<> KvoTeamCreateDialogState::pickMainTrack() {
    QPointer<KvoTeamCreateDialogState> self(this);
    const std::optional<KvoPickedFile> file = co_await runPicker();
    // runPicker has already dropped files for a closed dialog, but the members written below
    // belong to this object, so it needs its own check that it still exists.
    if (!self || !file) {
        co_return;
    }
    m_trackPath = file->path;
    m_trackName = file->name;
    Q_EMIT formChanged();
}

void KvoTeamCreateDialogState::save() {
    // Checked here too, since QML can call save whatever state its button is in. Passing canSave
    // also ensures that the trimmed texts below are not empty.
    if (!canSave() || !isOpen()) {
        return;
    }
    KvoTeamCreateResult result;
    result.name = m_name.trimmed();
    result.club = m_club.trimmed();
    result.category = m_category.trimmed();
    result.musicSetup = musicSetup();
    result.extraTracks = extraTrackDrafts();
    result.trackPath = m_trackPath;
    m_outcome->complete(result);
    Q_EMIT formChanged();
}

void KvoTeamCreateDialogState::cancel() {
    // A cancel after save leaves the saved result alone and emits nothing.
    if (isOpen()) {
        m_outcome->complete(std::nullopt);
        Q_EMIT formChanged();
    }
}

// ---- Edit dialog ----

KvoTeamEditDialogState::KvoTeamEditDialogState(KvoClock& clock, KvoFilePicker* picker,
                                               KvoTeamEditRequest request, QObject* parent)
    : KvoTeamDialogStateBase(clock, picker, parent), m_request(std::move(request)),
      m_outcome(std::make_shared<KvoDialogOutcome<KvoTeamEditResult>>()) {
    // Read from the member, because request has been moved from by now.
    const KvoTeam& team = m_request.team;
    m_name = team.name();
    m_club = team.club();
    m_category = team.category();
    setMusicSetup(team.musicSetup());
    setExtraTracks(kvoTeamEditExtraTrackDrafts(team));
    // The list is filled only here, so the objects behind mainPrograms stay the same for the
    // dialog's lifetime and the property can be CONSTANT.
    for (const KvoMainProgramDraft& draft : kvoTeamEditProgramDrafts(team, clock.nowMicros())) {
        m_programs.append(new KvoMainProgramDraftItem(draft, this));
    }
}

bool KvoTeamEditDialogState::isOpen() const {
    return !m_outcome->done();
}

KvoTeamEditDialogState::~KvoTeamEditDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoTeamEditDialogState::setName(const QString& value) {
    if (value != m_name) {
        m_name = value;
        Q_EMIT formChanged();
    }
}

void KvoTeamEditDialogState::setClub(const QString& value) {
    if (value != m_club) {
        m_club = value;
        Q_EMIT formChanged();
    }
}

void KvoTeamEditDialogState::setCategory(const QString& value) {
    if (value != m_category) {
        m_category = value;
        Q_EMIT formChanged();
    }
}

QList<QObject*> KvoTeamEditDialogState::mainProgramObjects() const {
    return {m_programs.cbegin(), m_programs.cend()};
}

QString KvoTeamEditDialogState::seasonLabelText() const {
    // Reads the team as it was in the request; edits to the fields do not touch it, so only a
    // language switch can change this text.
    return kvoSeasonLabelText(m_request.team.seasonLabel(), english());
}

QString KvoTeamEditDialogState::archiveCountText() const {
    return kvoSeasonArchiveCountText(m_request.archiveCount, english());
}

QString KvoTeamEditDialogState::teamLink() const {
    return kvoTeamLink(m_request.hostUrl, m_request.team.id());
}

void KvoTeamEditDialogState::pickMainProgramTrack(QObject* program) {
    auto* item = qobject_cast<KvoMainProgramDraftItem*>(program);
    // Ignores null, objects of another type and programs of another dialog before a picker is
    // opened.
    if (item && m_programs.contains(item)) {
        pickProgramTrack(QPointer<KvoMainProgramDraftItem>(item));
    }
}

QCoro::Task<> KvoTeamEditDialogState::pickProgramTrack(QPointer<KvoMainProgramDraftItem> program) {
    const std::optional<KvoPickedFile> file = co_await runPicker();
    if (file && program) {
        program->setPicked(*file);
    }
}

void KvoTeamEditDialogState::save() {
    if (!isOpen()) {
        return;
    }
    QList<KvoMainProgramDraft> programs;
    for (const KvoMainProgramDraftItem* item : std::as_const(m_programs)) {
        programs.append(item->draft());
    }
    // Only the name and the programs are checked, so club and category may be blank here, unlike
    // in the create dialog.
    const KvoTeamEditSaveProblem problem = kvoTeamEditSaveCheck(m_name, programs);
    if (problem != KvoTeamEditSaveProblem::none) {
        // The outcome stays incomplete, so the dialog remains open with its entries and the user
        // can correct them.
        Q_EMIT snackBar(kvoTeamEditSaveProblemText(problem, english()), 4000);
        return;
    }
    KvoTeamEditResult result;
    result.name = m_name.trimmed();
    result.category = m_category.trimmed();
    result.club = m_club.trimmed();
    result.musicSetup = musicSetup();
    result.extraTracks = extraTrackDrafts();
    // With one program filled in and the second slot left blank, the check above passes and the
    // result carries a single program.
    result.mainPrograms = kvoConfiguredProgramDrafts(programs);
    m_outcome->complete(result);
    Q_EMIT formChanged();
}

void KvoTeamEditDialogState::cancel() {
    if (isOpen()) {
        m_outcome->complete(std::nullopt);
        Q_EMIT formChanged();
    }
}

void KvoTeamEditDialogState::openNewSeason() {
    if (isOpen() && m_request.onNewSeason) {
        // Stored before cancel, so the action is in place when the outcome completes and
        // takeSeasonAction can hand it over. It is a copy: the request keeps its callback, and
        // canStartNewSeason keeps its value.
        m_seasonAction = m_request.onNewSeason;
        cancel();
    }
}

void KvoTeamEditDialogState::openSeasonArchive() {
    if (isOpen() && m_request.onShowArchives) {
        m_seasonAction = m_request.onShowArchives;
        cancel();
    }
}

// ---- Delete dialog ----

KvoTeamDeleteDialogState::KvoTeamDeleteDialogState(QString teamName, QObject* parent)
    : QObject(parent), m_teamName(std::move(teamName)),
      m_outcome(std::make_shared<KvoDialogOutcome<bool>>()) {
    connect(&KvoLocaleController::instance(), &KvoLocaleController::localizationsChanged, this,
            &KvoTeamDeleteDialogState::changed);
}

KvoTeamDeleteDialogState::~KvoTeamDeleteDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoTeamDeleteDialogState::setTyped(const QString& text) {
    if (text != m_typed) {
        m_typed = text;
        Q_EMIT changed();
    }
}

bool KvoTeamDeleteDialogState::confirmed() const {
    // Judged against the current language each time: "Löschen" typed in German stops confirming
    // after a switch to English, and the changed signal from the constructor's connection tells
    // the view.
    return kvoTeamDeleteConfirmed(m_typed, english());
}

QString KvoTeamDeleteDialogState::word() const {
    return kvoTeamDeleteWord(english());
}

void KvoTeamDeleteDialogState::confirm() {
    if (confirmed()) {
        m_outcome->complete(true);
    }
}

void KvoTeamDeleteDialogState::cancel() {
    // False is an answer of its own, distinct from the none given by dismiss and the destructor,
    // so a caller must test for a value before reading it.
    m_outcome->complete(false);
}

void KvoTeamDeleteDialogState::dismiss() {
    m_outcome->complete(std::nullopt);
}
