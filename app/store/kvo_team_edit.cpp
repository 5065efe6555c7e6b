/*
 * Lays the main programs from an edit dialog onto a team's present ones, matching them by program
 * id, and compares two program lists by the JSON they write. An edited list that holds programs
 * sets both the order and the set of the result, so a current program left out of it is gone.
 */
#include "kvo_team_edit.h"

#include "util/kvo_json.h"

#include <algorithm>

KvoMainProgramList kvoEditedProgramsOnCurrentTeam(const KvoTeam& current, const KvoMainProgramList& edited,
                                                  const QSet<QString>& pickedIds) {
    const KvoMainProgramList currentPrograms = current.resolvedMainPrograms();
    if (edited.isEmpty()) {
        return currentPrograms.isEmpty() ? KvoMainProgramList{} : KvoMainProgramList{currentPrograms.first()};
    }
    KvoMainProgramList result;
    for (const KvoMainProgram& program : edited) {
        const auto now = std::find_if(currentPrograms.cbegin(), currentPrograms.cend(),
                                      [&](const KvoMainProgram& p) { return p.id() == program.id(); });
        if (now == currentPrograms.cend()) {
            result.append(program);
            continue;
        }
        const QString track = pickedIds.contains(program.id()) ? program.track() : now->track();
        // Anchors belong to one track: if the reference goes from "a.mp3" to "b.mp3" they are
        // emptied, while a picked program whose reference stays "a.mp3" keeps them.
        result.append(KvoMainProgram(KvoMainProgram::Fields{
            .id = program.id(),
            .name = program.name(),
            .track = track,
            .segments = now->segments(),
            .eightCountAnchors = track == now->track() ? now->eightCountAnchors() : KvoAnchorList{},
        }));
    }
    return result;
}

bool kvoMainProgramsSameJson(const KvoMainProgramList& a, const KvoMainProgramList& b) {
    const auto write = [](const KvoMainProgramList& programs) {
        KvoJson list = KvoJson::array();
        for (const KvoMainProgram& program : programs) {
            list.push_back(program.toJson());
        }
        return kvoJsonCompact(list);
    };
    // The order of the programs counts, since each list is written as an array.
    return write(a) == write(b);
}
