#pragma once

#include "util/kvo_json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

// The remote-app package the host offers, as the documents describe it.
struct KvoRemoteApkFacts {
    QString path;
    std::int64_t size = 0;            // bytes
    std::int64_t modifiedSeconds = 0; // whole seconds since the epoch
    std::int64_t build = 0;           // the build stamp
};

// Everything the state document is made of, taken from the page in one step. Times and positions
// are microseconds, as the page keeps them; the document writes seconds.
struct KvoStateDocumentInput {
    KvoJson payload; // the local state payload; its keys come first
    // The fingerprint of the teams when the payload's "teams" is a stand-in for a list written
    // later (kvoStateDocumentText); taken from the payload's teams when not set.
    std::optional<QString> teamsFingerprint;
    std::optional<double> serverTs; // change markers, seconds since the epoch
    std::optional<double> teamsTs;
    double nowSeconds = 0.0; // stands in for a marker that is not set
    bool mainPlaying = false;
    bool extraTrackPlaying = false;
    bool czPlaying = false;
    bool specialPlaying = false;
    std::optional<QString> activeOverlay;
    std::int64_t mainPosition = 0;
    std::int64_t mainDuration = 0;
    // Why the current team's main track cannot be played (the German text the host shows); empty
    // while it can or before it was tried.
    QString mainTrackError;
    std::optional<std::int64_t> cutCaptureStart;
    std::int64_t extraTrackPosition = 0;
    std::int64_t extraTrackDuration = 0;
    std::int64_t czPosition = 0;
    std::int64_t czDuration = 0;
    bool competitionMode = false;
    bool competitionCueActive = false;
    std::optional<int> activeCutIndex;
    std::optional<QString> activeExtraTrackId;
    int extraTrackFadeOutSeconds = 3;
    QStringList playedExtraTrackIds;
    int remoteOnlineCount = 0;
    std::optional<KvoRemoteApkFacts> remoteApk;
    QString address; // the advertised LAN address
    int port = 8000;
    KvoJson remotes = KvoJson::array(); // the registry's snapshot
    QString masterRemoteId;
    QString cid; // the caller's id, "" when it sent none
    bool remoteDeckSplitMode = false;
    bool powerDialogOpen = false;
    QString powerDialogSource;
    QStringList pellarSelectedTeamIds;
    std::optional<KvoJson> pellarSongs; // only when the caller asked for Pellar details
};

// The state document: the payload's keys in their order, then the live keys in their fixed order.
KvoJson kvoBuildStateDocument(KvoStateDocumentInput input);

// A top-level value of the state document that is already written as compact JSON.
struct KvoWrittenValue {
    std::string_view key;
    QByteArray text;
};

// The document as compact JSON, where the top-level keys named in written get their written text
// instead of the document's value (a stand-in): the same text as kvoJsonCompact of the document
// holding those values. The teams and their fingerprint are the bulk of the document and change
// rarely, so they are written once and put in here.
QByteArray kvoStateDocumentText(const KvoJson& document, std::initializer_list<KvoWrittenValue> written);
// The pieces of an answer joined into one text.
QByteArray kvoJoinedPieces(const QList<QByteArray>& pieces);
// The same text in pieces, one after another: a written value of kvoSharedPieceBytes or more is a
// piece of its own, the very bytes given (shared, not copied), and all between is written anew.
QList<QByteArray> kvoStateDocumentPieces(const KvoJson& document,
                                         std::initializer_list<KvoWrittenValue> written);
inline constexpr qsizetype kvoSharedPieceBytes = 16 * 1024;

// A duration or position in microseconds as seconds: its whole milliseconds divided by 1000.
double kvoSecondsFromMicros(std::int64_t micros);

// Whether the caller may run master-only commands: yes without a master, else only the master.
bool kvoRemoteControlAllowed(const QString& masterRemoteId, const QString& cid);
// "master" when the caller's id equals the master id (also when both are empty), else "follower".
QString kvoRemoteRole(const QString& masterRemoteId, const QString& cid);

// A fingerprint of a team list that ignores modification markers: the list's map elements
// (anything else dropped; a value that is not a list is an empty list) without their top-level
// keys "teamModified", "modified", "_modified", "_ts" and "fieldMarkers", sorted by the text of "id" (else
// "name", else "") in code-unit order, as compact JSON.
QString kvoTeamsFingerprintFromJson(const KvoJson& value);
