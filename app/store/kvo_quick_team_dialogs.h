#pragma once

#include "kvo_cadenzo_picker.h"
#include "kvo_team_dialogs.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

class KvoClock;
class KvoAudioEngine;
class KvoFilePicker;

// The team dialogs as QML views over the page: each call creates the dialog's state and its view
// on the dialog layer, and completes when the dialog completes; the view and the state are then
// deleted. Nothing waits in a nested event loop. Without a layer, a dialog ends as if dismissed.
class KvoQuickTeamDialogs final : public QObject, public KvoTeamDialogs, public KvoCadenzoPicker {
    Q_OBJECT
public:
    KvoQuickTeamDialogs(KvoClock& clock, KvoFilePicker* picker, QObject* parent = nullptr);
    ~KvoQuickTeamDialogs() override;

    // The full-window item the dialogs are shown on (above everything else on it).
    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }
    QQuickItem* dialogLayer() const { return m_layer; }
    // The count-track picker listens on players of this engine; without one it cannot preview.
    void setPreviewEngine(KvoAudioEngine* engine);

    QCoro::Task<std::optional<KvoTeamCreateResult>> createTeam() override;
    QCoro::Task<std::optional<KvoTeamEditResult>> editTeam(KvoTeamEditRequest request) override;
    QCoro::Task<std::optional<bool>> confirmDelete(KvoTeam team) override;
    QCoro::Task<std::optional<KvoCadenzoPickerResult>>
    pickCadenzoTrack(QList<KvoCadenzoTrackEntry> entries) override;

private:
    // The view of that file on the layer, showing `state` (its property dialogState); none when
    // there is no layer or the view cannot be made.
    QQuickItem* showView(const QString& qmlFile, QObject* state);

    KvoClock& m_clock;
    KvoFilePicker* m_picker;
    QPointer<QQuickItem> m_layer;
    QPointer<KvoAudioEngine> m_previewEngine;
};
