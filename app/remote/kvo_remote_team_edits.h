#pragma once

#include "kvo_remote_mirror.h"
#include "model/kvo_segment.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <optional>

class KvoClock;
class KvoRemoteCommandDialogs;

// What the remote's team edits read and change of the remote page.
class KvoRemoteTeamEditsHost {
public:
    virtual ~KvoRemoteTeamEditsHost() = default;
    virtual bool editsMounted() const = 0;
    virtual const KvoRemoteMirror& editsMirror() const = 0;
    virtual void editsSetMirror(KvoRemoteMirror mirror) = 0;
    virtual std::optional<KvoTeam> editsCurrentTeam() const = 0;
    // The cuts panel's reorder-and-delete mode and its cut-marking (deck split) mode.
    virtual bool editsSegmentEditMode() const = 0;
    virtual void editsSetSegmentEditMode(bool on) = 0;
    virtual bool editsDeckSplitMode() const = 0;
    virtual void editsSetDeckSplitMode(bool on) = 0;
    virtual void editsMarkInteraction() = 0;
    virtual void editsShowNotice(const QString& text) = 0;
    // The command to the host (KvoRemoteCommandSender); completes after its post.
    virtual QCoro::Task<> editsSend(QString action, KvoJson args) = 0;
};

// The remote's edits of the host's current team from the cuts panel, and its picks of a team and
// of a program version: each changes the remote's own copy at once (the pure decisions are in
// kvo_remote_cut_edits.h) and sends one command that makes the host do the real edit. Adds,
// deletes and moves are held over the host's copy for 2 s.
class KvoRemoteTeamEdits : public QObject {
    Q_OBJECT
public:
    KvoRemoteTeamEdits(KvoRemoteTeamEditsHost& host, KvoClock& clock, QObject* parent = nullptr);
    ~KvoRemoteTeamEdits() override;

    // Where "Cut löschen?" shows; without it a delete ends unanswered. Not owned.
    void setDialogs(KvoRemoteCommandDialogs* dialogs) { m_dialogs = dialogs; }

    void _replaceCurrentSegment(int index, const KvoSegment& cut);
    void _replaceCurrentTeam(const KvoTeam& team);
    QCoro::Task<> _updateSegment(int index, KvoSegment cut);
    void _setRemoteSegmentTime(int index, const QString& text, bool isEnd);
    void _setRemoteSegmentName(int index, const QString& name);
    // Asks first; only in the edit mode. Never throws.
    QCoro::Task<> _deleteRemoteSegment(int index);
    void _addRemoteSegment();
    void _reorderRemoteSegments(int oldIndex, int newIndex);
    void _reorderRemoteExtraTracks(int oldIndex, int newIndex);
    void _toggleRemoteSegmentReorderMode();
    void _toggleDeckSplitMode();
    QCoro::Task<> _selectTeam(QString id);
    QCoro::Task<> _selectRemoteMainProgram(QString teamId, QString programId);

private:
    // A move of one cut or extra track: the team after it, none when it changes nothing.
    using MoveRule = std::optional<KvoTeam> (*)(const KvoTeam&, int, int);
    void sendUnawaited(QString action, KvoJson args, const char* what);
    // The move shown at once (held 2 s) and sent with both indexes as received.
    void sendMove(MoveRule move, const char* action, int oldIndex, int newIndex, const char* what);

    KvoRemoteTeamEditsHost& m_host;
    KvoClock& m_clock;
    KvoRemoteCommandDialogs* m_dialogs = nullptr;
};
