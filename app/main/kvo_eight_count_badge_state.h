#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// The main deck's eight-count badge: where the audible music of the track begins (from the
// track's waveform, loaded without waiting) and the block and count at the position. A load whose
// track or duration has changed meanwhile is dropped by its generation.
class KvoEightCountBadgeState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString waveformPath READ waveformPath WRITE setWaveformPath NOTIFY inputsChanged)
    Q_PROPERTY(double durationMs READ durationMs WRITE setDurationMs NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList anchorsMs READ anchorsMs WRITE setAnchorsMs NOTIFY inputsChanged)
    Q_PROPERTY(double positionMs READ positionMs WRITE setPositionMs NOTIFY inputsChanged)
    Q_PROPERTY(bool contentStartReady READ contentStartReady NOTIFY contentStartChanged)
    Q_PROPERTY(bool hasPosition READ hasPosition NOTIFY countChanged)
    Q_PROPERTY(int blockNumber READ blockNumber NOTIFY countChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Loads a track's waveform; none when there is none.
    using WaveformLoader = std::function<QCoro::Task<std::optional<QList<double>>>(QString path)>;

    explicit KvoEightCountBadgeState(QObject* parent = nullptr);
    ~KvoEightCountBadgeState() override;

    // The loader of new badges (the application's waveform cache unless a test sets another).
    static void setDefaultLoader(WaveformLoader loader);

    QString waveformPath() const { return m_waveformPath; }
    void setWaveformPath(const QString& path);
    double durationMs() const { return static_cast<double>(m_duration.count()) / 1000.0; }
    void setDurationMs(double durationMs);
    QVariantList anchorsMs() const { return m_anchorsMs; }
    void setAnchorsMs(const QVariantList& anchors);
    double positionMs() const { return static_cast<double>(m_position.count()) / 1000.0; }
    void setPositionMs(double positionMs);

    bool contentStartReady() const { return m_contentStartReady; }
    std::optional<std::chrono::microseconds> contentStart() const { return m_contentStart; }
    int loadGeneration() const { return m_loadGeneration; }
    bool hasPosition() const { return m_blockNumber > 0; }
    int blockNumber() const { return m_blockNumber; }
    int count() const { return m_count; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void inputsChanged();
    void contentStartChanged();
    void countChanged();

private:
    void loadContentStart();
    static QCoro::Task<> runLoad(QPointer<KvoEightCountBadgeState> self, WaveformLoader loader, QString path,
                                 int generation, std::chrono::microseconds duration);
    void updateCount();

    WaveformLoader m_loader;
    QString m_waveformPath;
    std::chrono::microseconds m_duration{0};
    std::chrono::microseconds m_position{0};
    QVariantList m_anchorsMs;
    QList<std::chrono::microseconds> m_anchors;
    std::optional<std::chrono::microseconds> m_contentStart;
    bool m_contentStartReady = true;
    int m_loadGeneration = 0;
    bool m_complete = false;
    int m_blockNumber = 0;
    int m_count = 0;
};
