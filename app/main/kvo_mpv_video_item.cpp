/*
 * Plays a video through libmpv, found at run time, and paints it as an image. play() loads the
 * library, sets the options, creates the software render context and hands over the source; the
 * steps it checks end in fail() on an error. libmpv then signals from its own threads, and the
 * callbacks only queue calls to the item's thread: one turns events into signals, the other draws
 * the frame that paint() shows. release() takes the setup down, after a failure as well as on
 * destruction.
 */
#include "kvo_mpv_video_item.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>

// The few libmpv functions the view uses, resolved from the library at run time.
struct KvoMpvVideoItem::Api {
    QLibrary library{QStringLiteral("mpv"), 2};
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&mpv_error_string) errorString = nullptr;
    decltype(&mpv_render_context_create) renderCreate = nullptr;
    decltype(&mpv_render_context_set_update_callback) renderSetUpdateCallback = nullptr;
    decltype(&mpv_render_context_update) renderUpdate = nullptr;
    decltype(&mpv_render_context_render) renderRender = nullptr;
    decltype(&mpv_render_context_free) renderFree = nullptr;

    // Stops at the first function the library lacks, so true means that every pointer above is
    // set.
    bool load() {
        if (!library.load()) {
            return false;
        }
        const auto resolve = [this](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
        return resolve(create, "mpv_create") && resolve(initialize, "mpv_initialize") &&
               resolve(terminateDestroy, "mpv_terminate_destroy") &&
               resolve(setOptionString, "mpv_set_option_string") && resolve(command, "mpv_command") &&
               resolve(waitEvent, "mpv_wait_event") &&
               resolve(setWakeupCallback, "mpv_set_wakeup_callback") &&
               resolve(errorString, "mpv_error_string") &&
               resolve(renderCreate, "mpv_render_context_create") &&
               resolve(renderSetUpdateCallback, "mpv_render_context_set_update_callback") &&
               resolve(renderUpdate, "mpv_render_context_update") &&
               resolve(renderRender, "mpv_render_context_render") &&
               resolve(renderFree, "mpv_render_context_free");
    }
};

namespace {

bool displayAvailable() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Called on libmpv's threads: hand over to the item's thread.
void onWakeup(void* item) {
    QMetaObject::invokeMethod(static_cast<QObject*>(item), "_kvoDrainEvents", Qt::QueuedConnection);
}

} // namespace

void kvoMpvRenderUpdate(void* item) {
    static_cast<KvoMpvVideoItem*>(item)->scheduleRender();
}

void KvoMpvVideoItem::scheduleRender() {
    // exchange() returns the old value: the first of several calls sees false and queues a render,
    // the others see true and add none until _kvoRenderFrame() clears the flag.
    if (!m_renderScheduled.exchange(true)) {
        QMetaObject::invokeMethod(this, "_kvoRenderFrame", Qt::QueuedConnection);
    }
}

KvoMpvVideoItem::KvoMpvVideoItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setOpaquePainting(true);
    setFillColor(Qt::black);
}

KvoMpvVideoItem::~KvoMpvVideoItem() {
    release();
}

bool KvoMpvVideoItem::videoAvailable() {
    if (!displayAvailable()) {
        return false;
    }
    // QLibrary does not unload in its destructor, so the library stays loaded for play(). No
    // functions are resolved here, so play() can still fail.
    QLibrary library(QStringLiteral("mpv"), 2);
    return library.load();
}

void KvoMpvVideoItem::setSource(const QString& source) {
    if (m_source != source) {
        m_source = source;
        Q_EMIT sourceChanged();
    }
}

void KvoMpvVideoItem::setVolume(int volume) {
    volume = std::clamp(volume, 0, 100);
    if (m_volume != volume) {
        m_volume = volume;
        Q_EMIT volumeChanged();
    }
}

// Releases first, then reports at most once per item, as m_failed is not reset. The signal is
// queued so that the caller of play() gets back before failed() arrives.
void KvoMpvVideoItem::fail(const QString& error) {
    release();
    if (m_failed) {
        return;
    }
    m_failed = true;
    QPointer<KvoMpvVideoItem> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, error]() {
            if (self) {
                Q_EMIT self->failed(error);
            }
        },
        Qt::QueuedConnection);
}

void KvoMpvVideoItem::play() {
    // The handle stays after the video has ended and m_failed stays set, so an item opens its
    // source at most once.
    if (m_handle || m_failed) {
        return;
    }
    if (!displayAvailable()) {
        fail(QStringLiteral("keine Anzeige für Video vorhanden"));
        return;
    }
    m_api = std::make_unique<Api>();
    if (!m_api->load()) {
        fail(QStringLiteral("libmpv konnte nicht geladen werden: ") + m_api->library.errorString());
        return;
    }
    m_handle = m_api->create();
    if (!m_handle) {
        fail(QStringLiteral("libmpv konnte nicht gestartet werden"));
        return;
    }
    m_api->setOptionString(m_handle, "vo", "libmpv");
    m_api->setOptionString(m_handle, "terminal", "no");
    // A frame is asked for when it is due, so drawing it never waits for its display time on the
    // item's thread, which has the window (and everything else on it) to run.
    m_api->setOptionString(m_handle, "video-timing-offset", "0");
    // A list from setMpvOptions() replaces all three defaults, the volume included. auto-copy
    // brings decoded frames back to main memory, where the software renderer can reach them.
    const KvoMpvOptionList options = m_options.value_or(KvoMpvOptionList{
        {"hwdec", "auto-copy"}, {"input-default-bindings", "no"}, {"volume", QByteArray::number(m_volume)}});
    for (const auto& [name, value] : options) {
        m_api->setOptionString(m_handle, name.constData(), value.constData());
    }
    int code = m_api->initialize(m_handle);
    if (code < 0) {
        fail(QStringLiteral("libmpv konnte nicht gestartet werden: ") +
             QString::fromUtf8(m_api->errorString(code)));
        return;
    }
    // Created before loadfile, because the libmpv output needs a render context once video starts.
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    code = m_api->renderCreate(&m_render, m_handle, params);
    if (code < 0) {
        m_render = nullptr;
        fail(QStringLiteral("Videoausgabe konnte nicht eingerichtet werden: ") +
             QString::fromUtf8(m_api->errorString(code)));
        return;
    }
    m_api->setWakeupCallback(m_handle, onWakeup, this);
    m_api->renderSetUpdateCallback(m_render, kvoMpvRenderUpdate, this);
    const QByteArray file = m_source.toUtf8();
    const char* command[] = {"loadfile", file.constData(), nullptr};
    // A good code means only that the command was taken; a file that does not open shows up later
    // as an END_FILE event.
    code = m_api->command(m_handle, command);
    if (code < 0) {
        fail(QStringLiteral("Video konnte nicht geöffnet werden: ") +
             QString::fromUtf8(m_api->errorString(code)));
    }
}

void KvoMpvVideoItem::_kvoDrainEvents() {
    // One wakeup may stand for several events, so the queue is read until it is empty. A call
    // queued before release() can arrive after it and then finds no handle.
    while (m_handle) {
        const mpv_event* event = m_api->waitEvent(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) {
            return;
        }
        if (event->event_id == MPV_EVENT_FILE_LOADED) {
            Q_EMIT opened();
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            // Other reasons, such as a stop, report nothing. The error text is built before fail()
            // releases the handle.
            if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
                fail(QStringLiteral("Video konnte nicht abgespielt werden: ") +
                     QString::fromUtf8(m_api->errorString(end->error)));
            } else if (end && end->reason == MPV_END_FILE_REASON_EOF) {
                Q_EMIT completed();
            }
            return;
        }
    }
}

void KvoMpvVideoItem::_kvoRenderFrame() {
    // Cleared before renderUpdate(), so that an update arriving while this one draws queues
    // another render instead of being lost.
    m_renderScheduled = false;
    if (!m_render || !(m_api->renderUpdate(m_render) & MPV_RENDER_UPDATE_FRAME)) {
        return;
    }
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Device pixels keep the picture sharp: an item 640 wide at ratio 1.5 gets 960. The floor of
    // 16 gives a valid frame while the item has no size yet.
    int size[2] = {std::max(16, static_cast<int>(width() * ratio)),
                   std::max(16, static_cast<int>(height() * ratio))};
    if (m_frame.width() != size[0] || m_frame.height() != size[1]) {
        m_frame = QImage(size[0], size[1], QImage::Format_RGBX8888);
    }
    size_t stride = static_cast<size_t>(m_frame.bytesPerLine());
    // Four bytes per pixel with the last unused, the same layout as Format_RGBX8888.
    char format[] = "rgb0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    m_api->renderRender(m_render, params);
    update();
}

void KvoMpvVideoItem::paint(QPainter* painter) {
    // There is no frame before the first render; until then only the black fill shows.
    if (!m_frame.isNull()) {
        painter->drawImage(boundingRect(), m_frame);
    }
}

void KvoMpvVideoItem::release() {
    // The callbacks go first, so that libmpv stops calling into the item. The render context
    // follows, as libmpv requires it to be freed before the handle is destroyed. The null checks
    // let this run again after fail() or without any play().
    if (m_render) {
        m_api->renderSetUpdateCallback(m_render, nullptr, nullptr);
    }
    if (m_handle) {
        m_api->setWakeupCallback(m_handle, nullptr, nullptr);
    }
    if (m_render) {
        m_api->renderFree(m_render);
        m_render = nullptr;
    }
    if (m_handle) {
        m_api->terminateDestroy(m_handle);
        m_handle = nullptr;
    }
}
