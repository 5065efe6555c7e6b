#pragma once

#include "kvo_file_picker.h"
#include "kvo_team_dialogs.h"
#include "kvo_team_drafts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class KvoClock;
class KvoFilePicker;
template <typename T> class KvoDialogOutcome;

// One extra track of a team dialog as its row sees it. The row's name field belongs to this object,
// so it keeps its text when rows before it go.
class KvoExtraTrackDraftItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a team dialog")
    Q_PROPERTY(QString draftId READ draftId CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)

public:
    explicit KvoExtraTrackDraftItem(KvoExtraTrackDraft draft, QObject* parent = nullptr);

    const KvoExtraTrackDraft& draft() const { return m_draft; }
    QString draftId() const { return m_draft.id; }
    QString name() const { return m_draft.name; }
    void setName(const QString& name);
    QString buttonText() const;
    void setPicked(const KvoPickedFile& file);

Q_SIGNALS:
    void changed();

private:
    KvoExtraTrackDraft m_draft;
};

// One main program of the edit dialog.
class KvoMainProgramDraftItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the team edit dialog")
    Q_PROPERTY(QString draftId READ draftId CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString trackSubtitle READ trackSubtitle NOTIFY changed)

public:
    explicit KvoMainProgramDraftItem(KvoMainProgramDraft draft, QObject* parent = nullptr);

    const KvoMainProgramDraft& draft() const { return m_draft; }
    QString draftId() const { return m_draft.id; }
    QString name() const { return m_draft.name; }
    void setName(const QString& name);
    QString trackSubtitle() const;
    void setPicked(const KvoPickedFile& file);

Q_SIGNALS:
    void changed();

private:
    KvoMainProgramDraft m_draft;
};

// What the create and edit dialogs share: the music setup and the extra-track drafts, and the
// audio-file picker they run. Texts follow the current language.
class KvoTeamDialogStateBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString musicSetup READ musicSetup WRITE setMusicSetup NOTIFY formChanged)
    Q_PROPERTY(QString musicSetupDescription READ musicSetupDescription NOTIFY formChanged)
    Q_PROPERTY(QList<QObject*> extraTracks READ extraTrackObjects NOTIFY extraTracksChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY formChanged)

public:
    KvoTeamDialogStateBase(KvoClock& clock, KvoFilePicker* picker, QObject* parent);
    ~KvoTeamDialogStateBase() override;

    QString musicSetup() const { return m_musicSetup; }
    void setMusicSetup(const QString& setup);
    QString musicSetupDescription() const;
    QList<QObject*> extraTrackObjects() const;
    QList<KvoExtraTrackDraft> extraTrackDrafts() const;
    virtual bool isOpen() const = 0;

    // A new empty draft at the end; the setup becomes "extended".
    Q_INVOKABLE void addExtraTrack();
    Q_INVOKABLE void removeExtraTrack(QObject* draft);
    // Runs the picker; a picked file with a path goes into the draft.
    Q_INVOKABLE void pickExtraTrack(QObject* draft);
    // Closes the dialog with nothing.
    Q_INVOKABLE virtual void cancel() = 0;

Q_SIGNALS:
    void formChanged();
    void extraTracksChanged();

protected:
    void setExtraTracks(const QList<KvoExtraTrackDraft>& drafts);
    // The picked file, or none when the picker was closed, failed or gave no path, or the dialog
    // closed meanwhile.
    QCoro::Task<std::optional<KvoPickedFile>> runPicker();

    KvoClock& m_clock;
    KvoFilePicker* m_picker;

private:
    QCoro::Task<> pickInto(QPointer<KvoExtraTrackDraftItem> draft);

    QString m_musicSetup = QStringLiteral("compact");
    QList<KvoExtraTrackDraftItem*> m_extraTracks;
};

// The state of the dialog that creates a team.
class KvoTeamCreateDialogState : public KvoTeamDialogStateBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the team dialogs")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString club READ club WRITE setClub NOTIFY formChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY formChanged)
    Q_PROPERTY(QString trackPath READ trackPath NOTIFY formChanged)
    Q_PROPERTY(QString trackSubtitle READ trackSubtitle NOTIFY formChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY formChanged)
    Q_PROPERTY(QString capText READ capText NOTIFY formChanged)

public:
    KvoTeamCreateDialogState(KvoClock& clock, KvoFilePicker* picker, QObject* parent = nullptr);
    ~KvoTeamCreateDialogState() override;

    QString name() const { return m_name; }
    void setName(const QString& value);
    QString club() const { return m_club; }
    void setClub(const QString& value);
    QString category() const { return m_category; }
    void setCategory(const QString& value);
    QString trackPath() const { return m_trackPath; }
    QString trackSubtitle() const;
    bool canSave() const;
    bool isOpen() const override;
    // The teams the library holds while the dialog is open: at the cap it creates nothing.
    void setTeamCount(qsizetype count);
    // Why no team can be created (the library is full); empty when one can.
    QString capText() const;

    // Runs the picker; a picked file with a path becomes the main track.
    Q_INVOKABLE void pickTrack();
    // Completes with the entries when they may be saved; does nothing otherwise.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel() override;

    std::shared_ptr<KvoDialogOutcome<KvoTeamCreateResult>> outcome() const { return m_outcome; }

private:
    QCoro::Task<> pickMainTrack();

    QString m_name;
    QString m_club;
    QString m_category;
    QString m_trackPath;
    QString m_trackName;
    qsizetype m_teamCount = 0;
    std::shared_ptr<KvoDialogOutcome<KvoTeamCreateResult>> m_outcome;
};

// The state of the dialog that edits a team, filled once from the request.
class KvoTeamEditDialogState : public KvoTeamDialogStateBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the team dialogs")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString club READ club WRITE setClub NOTIFY formChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY formChanged)
    Q_PROPERTY(QList<QObject*> mainPrograms READ mainProgramObjects CONSTANT)
    Q_PROPERTY(QString seasonLabelText READ seasonLabelText NOTIFY formChanged)
    Q_PROPERTY(QString archiveCountText READ archiveCountText NOTIFY formChanged)
    Q_PROPERTY(bool canStartNewSeason READ canStartNewSeason CONSTANT)
    Q_PROPERTY(bool canShowArchives READ canShowArchives CONSTANT)
    Q_PROPERTY(QString teamLink READ teamLink CONSTANT)

public:
    KvoTeamEditDialogState(KvoClock& clock, KvoFilePicker* picker, KvoTeamEditRequest request,
                           QObject* parent = nullptr);
    ~KvoTeamEditDialogState() override;

    QString name() const { return m_name; }
    void setName(const QString& value);
    QString club() const { return m_club; }
    void setClub(const QString& value);
    QString category() const { return m_category; }
    void setCategory(const QString& value);
    QList<QObject*> mainProgramObjects() const;
    QString seasonLabelText() const;
    QString archiveCountText() const;
    bool canStartNewSeason() const { return static_cast<bool>(m_request.onNewSeason); }
    bool canShowArchives() const { return static_cast<bool>(m_request.onShowArchives); }
    QString teamLink() const;
    bool isOpen() const override;

    Q_INVOKABLE void pickMainProgramTrack(QObject* program);
    // Completes with the entries, or shows why it cannot (snackBar).
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel() override;
    // Close without a result; the season action runs once the dialog has gone.
    Q_INVOKABLE void openNewSeason();
    Q_INVOKABLE void openSeasonArchive();

    std::shared_ptr<KvoDialogOutcome<KvoTeamEditResult>> outcome() const { return m_outcome; }
    // The season action chosen on the way out, if any.
    std::function<void()> takeSeasonAction() { return std::exchange(m_seasonAction, {}); }

Q_SIGNALS:
    void snackBar(const QString& text, int durationMs);

private:
    QCoro::Task<> pickProgramTrack(QPointer<KvoMainProgramDraftItem> program);

    KvoTeamEditRequest m_request;
    QString m_name;
    QString m_club;
    QString m_category;
    QList<KvoMainProgramDraftItem*> m_programs;
    std::function<void()> m_seasonAction;
    std::shared_ptr<KvoDialogOutcome<KvoTeamEditResult>> m_outcome;
};

// The state of the dialog that confirms a team's deletion by a typed word.
class KvoTeamDeleteDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the team dialogs")
    Q_PROPERTY(QString teamName READ teamName CONSTANT)
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY changed)
    Q_PROPERTY(bool confirmed READ confirmed NOTIFY changed)
    Q_PROPERTY(QString word READ word NOTIFY changed)

public:
    explicit KvoTeamDeleteDialogState(QString teamName, QObject* parent = nullptr);
    ~KvoTeamDeleteDialogState() override;

    QString teamName() const { return m_teamName; }
    QString typed() const { return m_typed; }
    void setTyped(const QString& text);
    bool confirmed() const;
    QString word() const;

    // Completes with true when the typed word confirms; nothing otherwise.
    Q_INVOKABLE void confirm();
    // Close button and cancel: false.
    Q_INVOKABLE void cancel();
    // Tapped outside: none.
    Q_INVOKABLE void dismiss();

    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

Q_SIGNALS:
    void changed();

private:
    QString m_teamName;
    QString m_typed;
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome;
};
