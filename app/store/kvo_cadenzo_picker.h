#pragma once

#include "kvo_special_folders.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class KvoAudioEngine;
class KvoAudioPlayer;
template <typename T> class KvoDialogOutcome;

// The count-track picker's answer: a chosen reference ("Cadenzo/<file>"), or a request to import a
// file from disk instead. Closing the picker gives no answer at all.
struct KvoCadenzoPickerResult {
    std::optional<QString> czTrack{};
    bool importRequested = false;
};

// The one player the picker listens with.
class KvoPreviewPlayer {
public:
    virtual ~KvoPreviewPlayer() = default;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> setSource(QString path) = 0;
    virtual QCoro::Task<> resume() = 0;
    // Ends a running preview and frees the player; nothing works afterwards.
    virtual QCoro::Task<> release() = 0;
};
using KvoPreviewPlayerFactory = std::function<std::unique_ptr<KvoPreviewPlayer>()>;

// A preview player of the audio engine, with the player id "cz-preview".
class KvoEnginePreviewPlayer final : public KvoPreviewPlayer {
public:
    explicit KvoEnginePreviewPlayer(KvoAudioEngine& engine);
    ~KvoEnginePreviewPlayer() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> setSource(QString path) override;
    QCoro::Task<> resume() override;
    QCoro::Task<> release() override;

private:
    std::unique_ptr<KvoAudioPlayer> m_player;
};

// Shows the count-track picker; the count-track choice awaits it.
class KvoCadenzoPicker {
public:
    virtual ~KvoCadenzoPicker() = default;
    virtual QCoro::Task<std::optional<KvoCadenzoPickerResult>>
    pickCadenzoTrack(QList<KvoCadenzoTrackEntry> entries) = 0;
};

// The state of the count-track picker: the search, the preview and the answer.
class KvoCadenzoPickerDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the team dialogs")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // The entries that match the query: maps of relativePath, name and path.
    Q_PROPERTY(QVariantList visibleEntries READ visibleEntries NOTIFY changed)
    Q_PROPERTY(QString previewPath READ previewPath NOTIFY changed)
    Q_PROPERTY(bool previewing READ previewing NOTIFY changed)

public:
    // Without a player factory there is nothing to listen with and the preview button does nothing.
    KvoCadenzoPickerDialogState(QList<KvoCadenzoTrackEntry> entries, const KvoPreviewPlayerFactory& players,
                                QObject* parent = nullptr);
    ~KvoCadenzoPickerDialogState() override;

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QVariantList visibleEntries() const;
    QString previewPath() const { return m_previewPath.value_or(QString()); }
    bool previewing() const { return m_previewing; }
    bool isOpen() const;

    // Starts the entry's preview, or stops it when it is the one previewing.
    Q_INVOKABLE void togglePreview(const QString& path);
    // Stops the preview and answers with the entry's reference.
    Q_INVOKABLE void selectTrack(const QString& path);
    Q_INVOKABLE void requestImport();
    Q_INVOKABLE void cancel();

    std::shared_ptr<KvoDialogOutcome<KvoCadenzoPickerResult>> outcome() const { return m_outcome; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runTogglePreview(QString path);
    QCoro::Task<> runSelectTrack(QString relativePath);
    void finish(std::optional<KvoCadenzoPickerResult> result);

    QList<KvoCadenzoTrackEntry> m_entries;
    QString m_query;
    std::shared_ptr<KvoPreviewPlayer> m_player;
    std::optional<QString> m_previewPath;
    bool m_previewing = false;
    std::shared_ptr<KvoDialogOutcome<KvoCadenzoPickerResult>> m_outcome;
};
