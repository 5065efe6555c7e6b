#pragma once

#include "control_center/kvo_team_package_dialogs.h"
#include "cut_studio/kvo_cut_dialogs.h"
#include "kvo_cadenzo_picker.h"
#include "kvo_team_dialogs.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <memory>

template <typename T> class KvoDialogOutcome;

class KvoClock;
class KvoAudioEngine;
class KvoFilePicker;

// The page's dialogs (team dialogs, count-track picker, cut delete, package import preview) as QML views over
// the page: each call creates the dialog's state and its view on the dialog layer, and completes when the
// dialog completes; the view and the state are then deleted. Nothing waits in a nested event loop. Without a
// layer, a dialog ends as if dismissed.
class KvoQuickTeamDialogs final : public QObject,
                                  public KvoTeamDialogs,
                                  public KvoCadenzoPicker,
                                  public KvoCutDialogs,
                                  public KvoTeamPackageDialogs {
    Q_OBJECT
public:
    KvoQuickTeamDialogs(KvoClock& clock, KvoFilePicker* picker, QObject* parent = nullptr);
    ~KvoQuickTeamDialogs() override;

    // The full-window item the dialogs are shown on (above everything else on it).
    void setDialogLayer(QQuickItem* layer) { m_layer = layer; }
    QQuickItem* dialogLayer() const { return m_layer; }
    // The count-track picker listens on players of this engine; without one it cannot preview.
    void setPreviewEngine(KvoAudioEngine* engine);

    QCoro::Task<std::optional<KvoTeamCreateResult>> createTeam(qsizetype teamCount) override;
    QCoro::Task<std::optional<KvoTeamEditResult>> editTeam(KvoTeamEditRequest request) override;
    QCoro::Task<std::optional<bool>> confirmDelete(KvoTeam team) override;
    QCoro::Task<std::optional<KvoCadenzoPickerResult>>
    pickCadenzoTrack(QList<KvoCadenzoTrackEntry> entries) override;
    QCoro::Task<std::optional<bool>> confirmCutDelete() override;
    QCoro::Task<std::optional<bool>> confirmImport(KvoTeamImportPreview preview) override;
    QCoro::Task<> showSendTeams(KvoTeamSendDialogModel model, std::function<void()> copyAddress) override;
    QCoro::Task<std::optional<QString>> scanTeamSender() override;

private:
    // The view of that file on the layer, showing `state` (its property dialogState); none when
    // there is no layer or the view cannot be made.
    QQuickItem* showView(const QString& qmlFile, QObject* state);
    // Shows the view of a dialog whose answer is yes or no and waits for its outcome; the state
    // (owned by the call from here on) and the view are deleted afterwards.
    QCoro::Task<std::optional<bool>> askYesNo(QString qmlFile, QObject* state,
                                              std::shared_ptr<KvoDialogOutcome<bool>> outcome);

    KvoClock& m_clock;
    KvoFilePicker* m_picker;
    QPointer<QQuickItem> m_layer;
    QPointer<KvoAudioEngine> m_previewEngine;
};
