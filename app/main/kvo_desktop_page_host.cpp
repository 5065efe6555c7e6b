#include "kvo_desktop_page_host.h"

#include "settings/kvo_autostart_backend.h"
#include "util/kvo_method_channel.h"

KvoDesktopPageServices::KvoDesktopPageServices(KvoClock& clock, KvoPreferences& preferences, KvoChannelHub& channels,
                                               KvoAutostartBackend& autostart, QObject* parent)
    : QObject(parent), m_clock(clock), m_preferences(preferences), m_channels(channels), m_autostart(autostart) {}

KorvantoDesktopPageDeps KvoDesktopPageServices::deps() {
    KorvantoDesktopPageDeps deps{m_clock, m_preferences, m_random};
    deps.channels = &m_channels;
    deps.autostart = &m_autostart;
    return deps;
}

KvoDesktopPageHost::KvoDesktopPageHost(QObject* parent) : QObject(parent) {}

KvoDesktopPageHost::~KvoDesktopPageHost() {
    if (m_state) {
        m_state->dispose();
        // Waiting page operations end with it (they check their pointer to the page).
        m_state.reset();
    }
}

void KvoDesktopPageHost::setServices(KvoDesktopPageServices* services) {
    if (m_services == services) {
        return;
    }
    m_services = services;
    Q_EMIT servicesChanged();
    if (m_complete) {
        createState();
    }
}

void KvoDesktopPageHost::componentComplete() {
    m_complete = true;
    createState();
}

void KvoDesktopPageHost::createState() {
    if (m_state || !m_services) {
        return;
    }
    m_state = std::make_unique<KorvantoDesktopPageState>(m_services->deps());
    Q_EMIT pageStateChanged();
    m_state->setUp();
}
