/*
 * Builds the desktop page's state and the dialogs it uses, and takes them down in a fixed order.
 * Creation waits for two events that may come in either order: the services being set and the QML
 * component being complete. createState then wires the dialogs, pickers and engine into the state
 * before it runs the set-up. The layers can be set before or after that, because the host keeps
 * them and passes the dialog layer to whichever dialogs exist. On destruction the state goes
 * first, while the dialogs it points to are still alive.
 */
#include "kvo_desktop_page_host.h"

#include "control_center/kvo_quick_season_dialogs.h"
#include "kvo_keyboard_shortcuts.h"
#include "settings/kvo_autostart_backend.h"
#include "main/desktop_page_brimlo.h"
#include "stage/kvo_quick_competition_sheets.h"
#include "store/kvo_quick_file_picker.h"
#include "store/kvo_quick_team_dialogs.h"
#include "store/kvo_team_dialog_actions.h"
#include "sync/kvo_pellar_candidates.h"
#include "sync/kvo_pellar_sync.h"
#include "sync/kvo_quick_pellar_notice_dialogs.h"
#include "sync/kvo_quick_pellar_pairing_dialogs.h"
#include "util/kvo_method_channel.h"

KvoDesktopPageServices::KvoDesktopPageServices(KvoClock& clock, KvoPreferences& preferences,
                                               KvoChannelHub& channels, KvoAutostartBackend& autostart,
                                               QObject* parent)
    : QObject(parent), m_clock(clock), m_preferences(preferences), m_channels(channels),
      m_autostart(autostart) {}

KorvantoDesktopPageDeps KvoDesktopPageServices::deps() {
    // The clock, preferences and random source are reference members and must be bound here. The
    // random source belongs to this object, so the services must outlive what uses the result.
    // Fields not assigned below keep their defaults, among them booting on set-up and listening
    // for keys.
    KorvantoDesktopPageDeps deps{m_clock, m_preferences, m_random};
    deps.channels = &m_channels;
    deps.autostart = &m_autostart;
    // The program's LAN discovery: the machine's interfaces, or exactly KVO_LAN_SCAN_HOSTS when set.
    deps.interfaceAddresses = kvoMachineInterfaceAddresses;
    deps.pellarCandidates = kvoPellarProgramCandidates;
    return deps;
}

// The actions object is a child made at once, because QML reads it as a constant property; it
// receives its library when the state is created.
KvoDesktopPageHost::KvoDesktopPageHost(QObject* parent)
    : QObject(parent), m_teamDialogActions(new KvoTeamDialogActions(this)) {}

KvoDesktopPageHost::~KvoDesktopPageHost() {
    if (m_state) {
        // Disposal runs while the dialogs still exist, since the state holds plain pointers to
        // them.
        m_state->dispose();
        // Waiting page operations end with it (they check their pointer to the page).
        m_state.reset();
    }
    // Open dialogs end as dismissed; the page that waited for them is gone already.
    m_teamDialogsView.reset();
    m_competitionSheets.reset();
    m_seasonDialogsView.reset();
    m_pellarNoticeDialogsView.reset();
    m_pellarPairingDialogs.reset();
    // The picker goes after the team dialogs, which were constructed with a pointer to it.
    m_filePicker.reset();
}

// Before createState there are no dialogs to tell; the stored layer is handed to them there. A new
// dialog type needs a line both here and in createState.
void KvoDesktopPageHost::setDialogLayer(QQuickItem* layer) {
    if (m_dialogLayer == layer) {
        return;
    }
    m_dialogLayer = layer;
    if (m_filePicker) {
        m_filePicker->setDialogLayer(layer);
    }
    if (m_teamDialogsView) {
        m_teamDialogsView->setDialogLayer(layer);
    }
    if (m_competitionSheets) {
        m_competitionSheets->setDialogLayer(layer);
    }
    if (m_seasonDialogsView) {
        m_seasonDialogsView->setDialogLayer(layer);
    }
    if (m_pellarNoticeDialogsView) {
        m_pellarNoticeDialogsView->setDialogLayer(layer);
    }
    if (m_pellarPairingDialogs) {
        m_pellarPairingDialogs->setDialogLayer(layer);
    }
    Q_EMIT dialogLayerChanged();
}

void KvoDesktopPageHost::setOverlayLayer(QQuickItem* layer) {
    if (m_overlayLayer == layer) {
        return;
    }
    // Nothing is forwarded: the overlay counter reads this member at each call.
    m_overlayLayer = layer;
    Q_EMIT overlayLayerChanged();
}

void KvoDesktopPageHost::setServices(KvoDesktopPageServices* services) {
    if (m_services == services) {
        return;
    }
    m_services = services;
    Q_EMIT servicesChanged();
    // Before completion the services are just stored, and componentComplete creates the state from
    // them.
    if (m_complete) {
        createState();
    }
}

void KvoDesktopPageHost::componentComplete() {
    m_complete = true;
    createState();
}

void KvoDesktopPageHost::createState() {
    // Both callers may arrive without services or after the state exists, so this check makes
    // creation happen at most once. Services set later do not rebuild an existing state.
    if (m_state || !m_services) {
        return;
    }
    m_state = std::make_unique<KorvantoDesktopPageState>(m_services->deps());
    // The picker takes the state's window channel and clock, so the state has to be made first.
    m_filePicker = std::make_unique<KvoQuickFilePicker>(m_state->_windowChannel(), m_state->clock());
    m_filePicker->setDialogLayer(m_dialogLayer);
    m_teamDialogsView = std::make_unique<KvoQuickTeamDialogs>(m_state->clock(), m_filePicker.get());
    m_teamDialogsView->setDialogLayer(m_dialogLayer);
    // One team dialogs object fills four roles of the state, so the four setters that follow the
    // picker get the same pointer.
    m_state->setFilePicker(m_filePicker.get());
    m_state->setTeamDialogs(m_teamDialogsView.get());
    m_state->setCadenzoPicker(m_teamDialogsView.get());
    m_state->setCutDialogs(m_teamDialogsView.get());
    m_state->setTeamPackageDialogs(m_teamDialogsView.get());
    m_competitionSheets = std::make_unique<KvoQuickCompetitionSheets>();
    m_competitionSheets->setDialogLayer(m_dialogLayer);
    kvoSetDesktopPageBrimloSheets(*m_state->_brimlo, m_competitionSheets.get());
    m_seasonDialogsView = std::make_unique<KvoQuickSeasonDialogs>();
    m_seasonDialogsView->setDialogLayer(m_dialogLayer);
    m_state->setSeasonDialogs(m_seasonDialogsView.get());
    m_pellarNoticeDialogsView = std::make_unique<KvoQuickPellarNoticeDialogs>();
    m_pellarNoticeDialogsView->setDialogLayer(m_dialogLayer);
    m_state->_pellar->setNoticeDialogs(m_pellarNoticeDialogsView.get());
    m_pellarPairingDialogs = std::make_unique<KvoQuickPellarPairingDialogs>();
    m_pellarPairingDialogs->setDialogLayer(m_dialogLayer);
    m_state->_pellar->setPairingDialogs(m_pellarPairingDialogs.get());
    // The layers are read when the counter is called, so one assigned later still counts.
    // Capturing this is valid because the destructor resets the state before the host's members
    // go.
    m_state->setOpenOverlayCounter([this]() { return kvoOpenOverlayCount(m_overlayLayer, m_dialogLayer); });
    // The count-track preview plays on the page's own engine, on a player of its own.
    m_teamDialogsView->setPreviewEngine(&m_state->audioEngine());
    m_teamDialogActions->setLibrary(&m_state->teamLibrary());
    // Announced before the set-up, so that bindings are connected to the state when the boot
    // begins to change it.
    Q_EMIT pageStateChanged();
    // Comes last because the boot may need any of the dialogs, the picker or the counter wired
    // above.
    m_state->setUp();
}
