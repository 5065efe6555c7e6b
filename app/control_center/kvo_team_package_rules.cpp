/*
 * Holds the rules by which the teams of a package and those of the library become one list, along
 * with the texts and counts shown around an import. Teams are matched by a key made from the id
 * or, without one, from the name; the preview and the merge share that key. The merge starts from
 * the local teams, then adds or replaces package teams by comparing modification markers, and
 * rebuilds the state around the result. Clearing foreign track references works on an already
 * merged state and needs the local teams for comparison. The functions keep no state between
 * calls.
 */
#include "kvo_team_package_rules.h"

#include "model/kvo_incoming_team.h"
#include "model/kvo_marker_lead.h"
#include "model/kvo_model_readers.h"
#include "model/kvo_team_id.h"
#include "model/kvo_team_modified_marker.h"
#include "store/kvo_library_paths.h"
#include "util/kvo_lenient.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cmath>

namespace {

// Used for display in the preview; a name of blanks alone counts as missing.
QString teamName(const KvoJson& team) {
    const QString name = kvoReadText(kvoField(team, "name")).trimmed();
    return name.isEmpty() ? QStringLiteral("Unbenannt") : name;
}

// The first readable key in this order wins, not the newest time: with teams_ts 100 and server_ts
// 200 the marker is 100.
std::optional<double> packageMarker(const KvoJson& state) {
    for (const char* key : {"teams_ts", "teamsModified", "lastModified", "server_ts"}) {
        if (const std::optional<double> marker = kvoReadMarkerValue(kvoField(state, key))) {
            return marker;
        }
    }
    return std::nullopt;
}

QString idText(const KvoJson& team) {
    return kvoReadText(kvoField(team, "id"));
}

// Whether a reference may stay in an imported team: empty, or a path that stays in the library.
bool isLibraryReference(const QString& reference) {
    // The leading slash, backslash and drive letter are tested on the reference itself, in
    // addition to the path helper: "C:/music/a.mp3" fails for the colon at index 1. The size test
    // guards at(1) for one-character texts.
    const QString trimmed = reference.trimmed();
    if (kvoIsNoTrackReference(trimmed)) {
        return true;
    }
    const std::optional<QString> safe = kvoSafeLibraryRelativePath(trimmed);
    return safe.has_value() && !trimmed.startsWith(QLatin1Char('/')) &&
           !trimmed.startsWith(QLatin1Char('\\')) &&
           !(trimmed.size() > 1 && trimmed.at(1) == QLatin1Char(':'));
}

// Calls visit(object, key) for every track reference of a team.
template <typename Visit> void forEachTrackReference(KvoJson& team, Visit visit) {
    if (!team.is_object()) {
        return;
    }
    // Visits these two keys even when the team lacks them, so a visitor must check that the value
    // is there and is a string.
    visit(team, "track");
    visit(team, "czTrack");
    for (const char* listKey : {"extraTracks", "mainPrograms"}) {
        auto it = team.find(listKey);
        if (it == team.end() || !it->is_array()) {
            continue;
        }
        for (KvoJson& entry : *it) {
            if (entry.is_object()) {
                visit(entry, "track");
            }
        }
    }
}

} // namespace

void kvoGivePackageTeamsIds(KvoJson& teams, const QStringList& libraryIds) {
    // Maps each library id to its place in the list, because the answer below depends on the order
    // of the library's teams.
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < libraryIds.size(); ++i) {
        positions.insert(libraryIds[i], i);
    }
    // Tells whether an id is out of reach for a team whose own id is "own". With the library ids
    // a, b, c, a team "b" may not take "a" (0 < 1) but isn't stopped from "c" (2 < 1 is false),
    // while a team "x" unknown to the library may take none of the three. A team's own id is never
    // refused here.
    kvoGiveTeamsIds(teams, {}, [&positions](const QString& own, const QString& candidate) {
        const auto held = positions.constFind(candidate);
        if (held == positions.constEnd()) {
            return false;
        }
        const auto first = positions.constFind(own);
        return first == positions.constEnd() || *held < *first;
    });
}

// Keeps the order of the teams, which kvoGivePackageTeamsIds relies on, and leaves out teams
// without an id.
QStringList kvoTeamIdList(const KvoJson& teams) {
    QStringList ids;
    if (teams.is_array()) {
        for (const KvoJson& team : teams) {
            const QString id = idText(team).trimmed();
            if (!id.isEmpty()) {
                ids.append(id);
            }
        }
    }
    return ids;
}

// The prefixes keep ids and names apart: id "Red" gives "id:Red", and a team without an id named
// "Red" gives "name:red". Ids keep their case, names don't. With neither, the key is the bare
// "name:", which the merge treats as matching nothing.
QString kvoTeamPackageKey(const QString& id, const QString& name) {
    const QString trimmedId = id.trimmed();
    if (!trimmedId.isEmpty()) {
        return QStringLiteral("id:") + trimmedId;
    }
    return QStringLiteral("name:") + name.trimmed().toLower();
}

QString kvoTeamPackageKey(const KvoJson& team) {
    return kvoTeamPackageKey(idText(team), kvoReadText(kvoField(team, "name")));
}

// One decimal below 10, none from there on: 1536 gives "1.5 KB" and 20480 gives "20 KB". MB is the
// largest unit, so 3 GiB read as "3072 MB".
QString _formatByteSize(std::int64_t bytes) {
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    double value = static_cast<double>(bytes) / 1024.0;
    QString unit = QStringLiteral(" KB");
    if (value >= 1024.0) {
        value /= 1024.0;
        unit = QStringLiteral(" MB");
    }
    return QString::number(value, 'f', value < 10.0 ? 1 : 0) + unit;
}

// Builds a deep copy and leaves the input alone. Strings under "track" and "czTrack" are looked up
// at any depth by their exact text; a reference without an entry in the map is copied unchanged,
// as is an equal string under another key.
KvoJson rewriteTeamPackageMediaReferences(const KvoJson& value, const QMap<QString, QString>& pathMap) {
    if (value.is_object()) {
        KvoJson copy = KvoJson::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            const bool reference = it.key() == "track" || it.key() == "czTrack";
            if (reference && it.value().is_string()) {
                const auto found = pathMap.constFind(kvoFromUtf8(it.value().get<std::string>()));
                if (found != pathMap.constEnd()) {
                    QString path = *found;
                    copy[it.key()] = kvoToUtf8(path.replace(QLatin1Char('\\'), QLatin1Char('/')));
                    continue;
                }
            }
            copy[it.key()] = rewriteTeamPackageMediaReferences(it.value(), pathMap);
        }
        return copy;
    }
    if (value.is_array()) {
        KvoJson copy = KvoJson::array();
        for (const KvoJson& element : value) {
            copy.push_back(rewriteTeamPackageMediaReferences(element, pathMap));
        }
        return copy;
    }
    return value;
}

KvoJson kvoMergeImportedTeamState(const KvoJson& state, const KvoTeamMergeLocal& local,
                                  QStringList* importedIds) {
    KvoJson merged = KvoJson::array();
    for (const KvoJson& team : local.teams) {
        merged.push_back(team);
    }
    const std::optional<double> marker = packageMarker(state);
    const QString anonymousKey = QStringLiteral("name:");
    // Holds positions in merged rather than pointers, which push_back could invalidate. They stay
    // right because the merge appends and replaces in place but never removes a team.
    QHash<QString, std::size_t> index;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const QString key = kvoTeamPackageKey(merged[i]);
        // Teams with neither id nor name stay out of the index; otherwise all of them would count
        // as one team.
        if (key != anonymousKey) {
            index.insert(key, i);
        }
    }
    // Two teams of the package with one id are two teams: the second takes the id made free.
    KvoJson incoming = kvoField(state, "teams");
    // Must come before the keys are formed: with the id still shared, the second team would be
    // taken for an update of the first.
    kvoGivePackageTeamsIds(incoming, kvoTeamIdList(local.teams));
    const auto report = [importedIds](const KvoJson& team) {
        const QString id = idText(team).trimmed();
        if (importedIds && !id.isEmpty()) {
            importedIds->append(id);
        }
    };
    if (incoming.is_array()) {
        for (const KvoJson& source : incoming) {
            if (!source.is_object()) {
                continue;
            }
            KvoJson team = source;
            const std::optional<double> in = kvoReadTeamModifiedMarker(team);
            // This and the key are read before the unnamed team gets a name. A key formed
            // afterwards could match a local team that merely bears the same name.
            const bool withoutId = idText(team).trimmed().isEmpty();
            const QString key = kvoTeamPackageKey(team);
            kvoNameUnnamedIncomingTeam(team);
            const auto stampWithPackageMarker = [&]() {
                // A team's own marker is never overwritten; the package's marker fills in where
                // the team has none.
                if (!in && marker) {
                    team["teamModified"] = *marker;
                }
            };
            // With an id source at hand, a team without an id is always added as new, even if a
            // local team has its name. Without one, it is matched by name.
            const bool isNew = withoutId && local.newTeamId;
            const auto found = isNew || key == anonymousKey ? index.constEnd() : index.constFind(key);
            if (found == index.constEnd()) {
                stampWithPackageMarker();
                QString ownKey = key;
                if (isNew) {
                    // Asks for another id while the index knows the proposed one, which covers
                    // local teams and package teams added so far. The key is then formed again, as
                    // the team now has an id.
                    team["id"] = kvoToUtf8(kvoFreeTeamId(local.newTeamId(), [&index](const QString& id) {
                        return index.contains(QStringLiteral("id:") + id);
                    }));
                    ownKey = kvoTeamPackageKey(team);
                }
                report(team);
                merged.push_back(team);
                if (ownKey != anonymousKey) {
                    // Lets a later package team with the same key meet this one instead of being
                    // added twice, for instance "Blue" and "blue" without ids when no new ids are
                    // given out.
                    index.insert(ownKey, merged.size() - 1);
                }
                continue;
            }
            // Reported before the decision, so the id is listed even when the local version stays.
            report(merged[*found]);
            // A stored marker from a clock that was far ahead counts as now: it would otherwise
            // outrank every package of this team until an edit here replaced it.
            std::optional<double> localMarker = kvoReadTeamModifiedMarker(merged[*found]);
            if (localMarker && local.nowSeconds) {
                localMarker = kvoMarkerWithinLead(*localMarker, *local.nowSeconds);
            }
            // With both markers the newer one wins and a tie goes to the package: 200 against 200
            // replaces, 199 against 200 doesn't. If just the local team has a marker, no branch
            // applies and it stays.
            bool replace = false;
            if (in && localMarker) {
                replace = *in >= *localMarker;
            } else if (in) {
                replace = true;
            } else if (!localMarker) {
                // Neither team has a marker, so the package's own is held against the reference
                // time: 500 against 400 replaces. A package without a marker counts as 0 and loses
                // to any positive reference time.
                replace = marker.value_or(0.0) >= local.referenceTime;
            }
            if (replace) {
                stampWithPackageMarker();
                // The whole team is replaced, with no mixing of fields, and it keeps its place in
                // the list.
                merged[*found] = team;
            }
        }
    }
    const auto hasTeam = [&merged](const QString& id) {
        for (const KvoJson& team : merged) {
            if (idText(team) == id) {
                return true;
            }
        }
        return false;
    };
    std::optional<QString> currentId;
    const QString stateCurrent = kvoReadText(kvoField(state, "currentId"));
    // The local choice comes first, then the package's, each only if its team is in the merged
    // list; failing both, the first team is taken. An empty list leaves null. All this reads
    // merged and so must precede the move below.
    if (local.currentId && !local.currentId->isEmpty() && hasTeam(*local.currentId)) {
        currentId = local.currentId;
    } else if (!stateCurrent.isEmpty() && hasTeam(stateCurrent)) {
        currentId = stateCurrent;
    } else if (!merged.empty()) {
        currentId = idText(merged[0]);
    }
    // Starts from the package's state, so every key other than the three set below comes from the
    // package.
    KvoJson result = state.is_object() ? state : KvoJson::object();
    result["teams"] = std::move(merged);
    result["currentId"] = currentId ? KvoJson(kvoToUtf8(*currentId)) : KvoJson(nullptr);
    result["hostName"] = kvoToUtf8(local.hostName);
    return result;
}

// Looks at the top level alone and ignores case; keys with this prefix inside nested objects stay.
// A value that isn't an object comes back unchanged.
KvoJson kvoWithoutPellarKeys(const KvoJson& state) {
    if (!state.is_object()) {
        return state;
    }
    KvoJson copy = KvoJson::object();
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (!QString::fromStdString(it.key()).startsWith(QStringLiteral("pellar"), Qt::CaseInsensitive)) {
            copy[it.key()] = it.value();
        }
    }
    return copy;
}

int kvoClearForeignTrackReferences(KvoJson& mergedState, const KvoJson& localTeams) {
    QSet<QString> localReferences;
    // A copy, because forEachTrackReference takes its team as changeable.
    KvoJson locals = localTeams;
    if (locals.is_array()) {
        for (KvoJson& team : locals) {
            forEachTrackReference(team, [&localReferences](KvoJson& owner, const char* key) {
                const KvoJson& value = kvoField(owner, key);
                if (value.is_string()) {
                    localReferences.insert(kvoFromUtf8(value.get<std::string>()));
                }
            });
        }
    }
    int cleared = 0;
    auto teams = mergedState.is_object() ? mergedState.find("teams") : mergedState.end();
    if (teams == mergedState.end() || !teams->is_array()) {
        return 0;
    }
    for (KvoJson& team : *teams) {
        forEachTrackReference(team, [&](KvoJson& owner, const char* key) {
            auto it = owner.find(key);
            if (it == owner.end() || !it->is_string()) {
                return;
            }
            const QString reference = kvoFromUtf8(it->get<std::string>());
            // A reference that leads out of the library survives if a local team already uses
            // exactly the same text. Otherwise it becomes an empty string and the key stays:
            // "C:/x/a.mp3", known to no local team, turns into "" and adds one to the count, which
            // is of references, not teams.
            if (!isLibraryReference(reference) && !localReferences.contains(reference)) {
                *it = "";
                ++cleared;
            }
        });
    }
    return cleared;
}

qsizetype kvoMergedTeamCount(const KvoJson& mergedState) {
    const KvoJson& teams = kvoField(mergedState, "teams");
    return teams.is_array() ? static_cast<qsizetype>(teams.size()) : 0;
}

KvoTeamImportPreview kvoBuildTeamImportPreview(const KvoJson& packageTeams, const QStringList& localKeys,
                                               int fileCount, std::int64_t mediaBytes, int existingCount,
                                               const QStringList& paths) {
    KvoTeamImportPreview preview;
    const QSet<QString> keys(localKeys.begin(), localKeys.end());
    if (packageTeams.is_array()) {
        for (const KvoJson& team : packageTeams) {
            if (!team.is_object()) {
                continue;
            }
            ++preview.teamCount;
            const QString key = kvoTeamPackageKey(team);
            // A team counts as an update by its id alone; one without an id is listed as new even
            // if its name key is among the local keys. Those keys must come from
            // kvoTeamPackageKey, or nothing matches.
            const bool updates = !idText(team).trimmed().isEmpty() && keys.contains(key);
            (updates ? preview.updatedTeamNames : preview.newTeamNames).append(teamName(team));
        }
    }
    preview.fileCount = fileCount;
    preview.replacedFileCount = existingCount;
    // 10 files of which 4 exist give 6 new ones; the lower bound keeps the number from going
    // negative when existingCount is the larger.
    preview.newFileCount = std::max(0, fileCount - existingCount);
    preview.mediaBytes = mediaBytes;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (!name.trimmed().isEmpty()) {
            preview.fileNames.append(name);
        }
    }
    return preview;
}

QString kvoImportPreviewNamesText(const QString& label, const QStringList& names) {
    // Shows at most four names and counts the rest: six names give "label: a, b, c, d +2".
    QString text = label + QStringLiteral(": ") + names.mid(0, 4).join(QStringLiteral(", "));
    if (names.size() > 4) {
        text += QStringLiteral(" +") + QString::number(names.size() - 4);
    }
    return text;
}

QString kvoTeamPackageMissingText(const QStringList& missing) {
    // Names each missing file once, in the order of first mention. Without any, the result is
    // empty rather than a heading with nothing after it.
    QStringList once;
    for (const QString& reference : missing) {
        if (!once.contains(reference)) {
            once.append(reference);
        }
    }
    return once.isEmpty()
               ? QString()
               : QStringLiteral("Musikdateien fehlen im Team-Paket: ") + once.join(QStringLiteral(", "));
}
