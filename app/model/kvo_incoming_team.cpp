/*
 * Cleans team data from other devices directly in the JSON, before it is turned into model values.
 * kvoCleanIncomingTeamJson walks the team's own fields, its lists and then its programs, using the
 * same two helpers on each level. Entries of an unexpected type are passed over, not removed.
 */
#include "kvo_incoming_team.h"

#include "server/kvo_display_name.h"
#include "util/kvo_lenient.h"

namespace {

// The text under the key cleaned, when the key holds a value.
void cleanTextField(KvoJson& object, const char* key) {
    const auto found = object.find(key);
    // An absent or null field is left alone, so cleaning adds no keys; any other value ends up as
    // text.
    if (found != object.end() && !found->is_null()) {
        *found = kvoToUtf8(kvoCleanIncomingTeamText(kvoReadText(*found)));
    }
}

// The list under the key cut to its first maxCount entries, each object's name cleaned.
void cleanNamedList(KvoJson& object, const char* key, qsizetype maxCount) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) {
        return;
    }
    KvoJson& list = *found;
    // The cap comes first, so names beyond it are not cleaned in vain. With a limit of 500, a list
    // of 502 loses its last two entries.
    if (static_cast<qsizetype>(list.size()) > maxCount) {
        list.erase(list.begin() + maxCount, list.end());
    }
    for (KvoJson& entry : list) {
        if (entry.is_object()) {
            cleanTextField(entry, "name");
        }
    }
}

} // namespace

QString kvoCleanIncomingTeamText(const QString& text) {
    return kvoSanitizedDisplayText(text, kvoTeamTextMaxLength);
}

KvoSegment kvoCleanIncomingCut(const KvoSegment& cut) {
    const QString name = kvoCleanIncomingTeamText(cut.name());
    // An already clean cut is returned as it came.
    return name == cut.name() ? cut : cut.copyWith({.name = name});
}

void kvoCleanIncomingTeamJson(KvoJson& team) {
    if (!team.is_object()) {
        return;
    }
    for (const char* key : {"name", "category", "club", "seasonLabel"}) {
        cleanTextField(team, key);
    }
    cleanNamedList(team, "segments", kvoCutsPerProgramMax);
    cleanNamedList(team, "extraTracks", kvoExtraTracksPerTeamMax);
    const auto programs = team.find("mainPrograms");
    if (programs != team.end() && programs->is_array()) {
        for (KvoJson& program : *programs) {
            if (program.is_object()) {
                cleanTextField(program, "name");
                cleanNamedList(program, "segments", kvoCutsPerProgramMax);
            }
        }
    }
}

void kvoNameUnnamedIncomingTeam(KvoJson& team) {
    // Called after the cleaning, this also catches a name that the cleaning left empty.
    if (team.is_object() && kvoReadText(kvoField(team, "name")).trimmed().isEmpty()) {
        team["name"] = "Unbenannt";
    }
}
