#pragma once

#include "kvo_backup_info.h"
#include "kvo_local_state_payload.h"
#include "kvo_preferences.h"
#include "util/kvo_json_text_cache.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The room a save writes its two forms of the payload into, kept from one save to the next: a
// state of megabytes then costs no new memory per save. Saves take turns, and the owner reads
// the compact form back before the next save begins.
struct KvoLocalStateSaveBuffers {
    std::string compact;
    std::string indented;
    // The written events, so that each is written once while it stays queued.
    KvoJsonTextCache events;
};

// One save of the local state as a worker writes it: everything it needs is in the job, taken on
// the UI thread; what came of it goes back in the outcome, which the UI thread applies.
struct KvoLocalStateSaveJob {
    KvoLocalStateFields fields;
    QString stateFile;
    // Moment of the save (microseconds since the epoch): names a timestamped copy.
    std::int64_t now = 0;
    // A timestamped copy of the state file is due (forced, or the last one is old enough).
    bool timestampCopyDue = false;
    // The preference copy of the payload; none when the preferences must not be written.
    std::optional<KvoPreferences::WriteElsewhere> preferences;
    // Where the payload's bytes are written; after the save the compact form is the preference
    // copy's text (empty when the owner changed that preference meanwhile).
    std::shared_ptr<KvoLocalStateSaveBuffers> buffers;
};

struct KvoLocalStateSaveOutcome {
    // The compact form was written whole (and given to the preference copy when there is one).
    bool compactWritten = false;
    // The preference file's write: empty when it went through.
    QString preferencesError;
    // A timestamped copy was started (there was a state file to copy).
    bool timestampCopyStarted = false;
    // Copies that failed; the save itself stands.
    QStringList copyFailures;
    // Why the state file was not written; empty when it was.
    QString failure;
    // The backups after the save, when they could be read.
    std::optional<KvoBackupInfo> backupInfo;
    QString backupInfoError;
};

// Builds the payload and writes its copies: the preference copy first, then the timestamped copy
// when due, the rotation of .bak1 and .bak2 and the state file itself, replaced in one step.
// Runs on any thread; never throws.
KvoLocalStateSaveOutcome kvoWriteLocalState(KvoLocalStateSaveJob& job);
