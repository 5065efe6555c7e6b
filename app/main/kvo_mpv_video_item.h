#pragma once

#include <QByteArray>
#include <QImage>
#include <QLibrary>
#include <QList>
#include <QPair>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>

// libmpv options as name and value, in the order they are set.
using KvoMpvOptionList = QList<QPair<QByteArray, QByteArray>>;

struct mpv_handle;
struct mpv_render_context;

// A video view over libmpv, which is loaded at run time by its file name (libmpv.so.2) and not
// linked. Frames are drawn by libmpv's software renderer into memory and painted fitted into the
// item with their proportions kept, on black. Where no video can play - no display (offscreen),
// no libmpv, a file that does not open - play() reports failed() from the event loop.
class KvoMpvVideoItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    // 0..100 on libmpv's volume scale.
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)

public:
    explicit KvoMpvVideoItem(QQuickItem* parent = nullptr);
    ~KvoMpvVideoItem() override;

    QString source() const { return m_source; }
    void setSource(const QString& source);
    int volume() const { return m_volume; }
    void setVolume(int volume);

    // Replaces the view's own decoder, key-binding and volume options (set before play()); the
    // software video output stays, the given options follow it in their order.
    void setMpvOptions(KvoMpvOptionList options) { m_options = std::move(options); }

    // Opens the source; it plays at once.
    Q_INVOKABLE void play();

    void paint(QPainter* painter) override;

    // Whether this process can show video at all (a real display and a loadable libmpv).
    static bool videoAvailable();

Q_SIGNALS:
    void sourceChanged();
    void volumeChanged();
    // The file is open and playing.
    void opened();
    // The video played to its end.
    void completed();
    void failed(const QString& error);

private:
    struct Api;
    void fail(const QString& error);
    // Run on this item's thread when libmpv signals from its own threads.
    Q_INVOKABLE void _kvoDrainEvents();
    Q_INVOKABLE void _kvoRenderFrame();
    // Called on libmpv's threads when a new frame is there: one render waits on the item's thread
    // at a time, however often libmpv asks, so frames that come faster than a slow machine draws
    // them pile up no calls that hold up the event loop.
    void scheduleRender();
    friend void kvoMpvRenderUpdate(void* item);
    void release();

    QString m_source;
    int m_volume = 100;
    std::unique_ptr<Api> m_api;
    mpv_handle* m_handle = nullptr;
    mpv_render_context* m_render = nullptr;
    QImage m_frame;
    std::optional<KvoMpvOptionList> m_options;
    bool m_failed = false;
    std::atomic<bool> m_renderScheduled{false};
};
