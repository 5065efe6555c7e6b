#include "kvo_state_document.h"

#include "util/kvo_lenient.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace {

KvoJson textList(const QStringList& texts) {
    KvoJson list = KvoJson::array();
    for (const QString& text : texts) {
        list.push_back(kvoToUtf8(text));
    }
    return list;
}

// A null "id" hands over to "name", and a team with neither sorts under the empty text, ahead of
// all others.
QString sortKey(const KvoJson& team) {
    const KvoJson& id = kvoField(team, "id");
    if (!id.is_null()) {
        return kvoReadText(id);
    }
    const KvoJson& name = kvoField(team, "name");
    return name.is_null() ? QString() : kvoReadText(name);
}

// The JSON writer's output, appended to a byte array.
class ByteArrayOutput final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    // Keeps a reference, so the array must outlive the writer; its owner may empty it between two
    // writes, and the next one then starts at the front.
    explicit ByteArrayOutput(QByteArray& text) : m_text(text) {}
    void write_character(char c) override { m_text.append(c); }
    void write_characters(const char* s, std::size_t length) override {
        m_text.append(s, static_cast<qsizetype>(length));
    }

private:
    QByteArray& m_text;
};

} // namespace

double kvoSecondsFromMicros(std::int64_t micros) {
    // The integer division comes first and drops the part below a millisecond: 1234567 becomes
    // 1234 and then 1.234. It cuts towards zero, so -1500 gives -0.001.
    return static_cast<double>(micros / 1000) / 1000.0;
}

bool kvoRemoteControlAllowed(const QString& masterRemoteId, const QString& cid) {
    if (masterRemoteId.isEmpty()) {
        return true;
    }
    return !cid.isEmpty() && cid == masterRemoteId;
}

// Not the same question as kvoRemoteControlAllowed: with no master set, a caller with the id "a"
// is a "follower" here and is still allowed to control.
QString kvoRemoteRole(const QString& masterRemoteId, const QString& cid) {
    return cid == masterRemoteId ? QStringLiteral("master") : QStringLiteral("follower");
}

QString kvoTeamsFingerprintFromJson(const KvoJson& value) {
    std::vector<std::pair<QString, KvoJson>> teams;
    if (value.is_array()) {
        teams.reserve(value.size());
        for (const KvoJson& element : value) {
            if (!element.is_object()) {
                continue;
            }
            // The list belongs to the caller, so the markers are taken out of a copy.
            KvoJson copy = element;
            for (const char* key : {"teamModified", "modified", "_modified", "_ts", "fieldMarkers"}) {
                copy.erase(key);
            }
            // std::move alone moves nothing, so sortKey still reads the whole team before the pair
            // takes it over.
            teams.emplace_back(sortKey(copy), std::move(copy));
        }
    }
    // QString's ordering compares UTF-16 code units.
    std::stable_sort(teams.begin(), teams.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The keys were compared as text, so id "10" stands before "9". Teams with equal keys kept
    // their order in the list, which means swapping two of them changes the fingerprint.
    KvoJson list = KvoJson::array();
    for (auto& team : teams) {
        list.push_back(std::move(team.second));
    }
    return QString::fromUtf8(kvoJsonCompact(list));
}

KvoJson kvoBuildStateDocument(KvoStateDocumentInput in) {
    KvoJson doc = std::move(in.payload);
    if (!doc.is_object()) {
        doc = KvoJson::object();
    }
    // The live keys follow the payload's keys. Only the payload's keys can already be there, so a
    // live key is looked for among those and otherwise appended, not looked for in the whole object.
    auto& entries = doc.get_ref<KvoJson::object_t&>();
    using Entries = std::vector<std::pair<const std::string, KvoJson>>;
    // Fixed before the first live key is added; it marks the end of the range that put searches.
    const std::size_t payloadSize = entries.size();
    // Room for all live keys at once, so that appending them does not move the entries again and
    // again.
    entries.reserve(payloadSize + 56);
    // Each live key may be put only once: a second put of the same key would not find the first
    // behind payloadSize and would append a duplicate.
    const auto put = [&entries, payloadSize](std::string_view key, KvoJson value) {
        const auto payloadEnd = entries.begin() + static_cast<std::ptrdiff_t>(payloadSize);
        const auto it = std::find_if(entries.begin(), payloadEnd,
                                     [key](const auto& entry) { return entry.first == key; });
        if (it != payloadEnd) {
            // An overridden payload key keeps its place in the order; only its value changes.
            it->second = std::move(value);
        } else {
            // The cast reaches the vector's plain emplace_back; the ordered map's own emplace
            // would first search all entries for the key.
            static_cast<Entries&>(entries).emplace_back(std::string(key), std::move(value));
        }
    };
    const double serverTs = in.serverTs.value_or(in.nowSeconds);
    const QString fingerprint =
        in.teamsFingerprint ? *in.teamsFingerprint : kvoTeamsFingerprintFromJson(kvoField(doc, "teams"));
    const std::string base = "http://" + kvoToUtf8(in.address) + ":" + std::to_string(in.port);
    const double mainPosition = kvoSecondsFromMicros(in.mainPosition);
    const double mainDuration = kvoSecondsFromMicros(in.mainDuration);
    const double czPosition = kvoSecondsFromMicros(in.czPosition);

    put("ok", true);
    put("server_ts", serverTs);
    // Falls back to the server marker, which itself falls back to nowSeconds: with neither set and
    // nowSeconds 100, both read 100.
    put("teams_ts", in.teamsTs.value_or(serverTs));
    put("diff", false);
    // Wider than isPlaying below: the cz and special playback lock too, but do not count as
    // playing there.
    put("locked", in.mainPlaying || in.extraTrackPlaying || in.czPlaying || in.specialPlaying);
    put("isPlaying", in.mainPlaying || in.extraTrackPlaying);
    put("mainPlaying", in.mainPlaying);
    put("extraTrackPlaying", in.extraTrackPlaying);
    put("isCzPlaying", in.czPlaying);
    put("specialPlaying", in.specialPlaying);
    put("activeOverlay", kvoTextOrNull(in.activeOverlay));
    put("currentTime", mainPosition);
    put("duration", mainDuration);
    put("cutCaptureActive", in.cutCaptureStart.has_value());
    // Presence decides, not the value: a capture begun at position 0 is active with start 0.0, and
    // null means that none is running.
    put("cutCaptureStart",
        in.cutCaptureStart ? KvoJson(kvoSecondsFromMicros(*in.cutCaptureStart)) : KvoJson(nullptr));
    put("extraTrackCurrentTime", kvoSecondsFromMicros(in.extraTrackPosition));
    put("extraTrackDuration", kvoSecondsFromMicros(in.extraTrackDuration));
    put("mainPosition", mainPosition);
    put("mainDuration", mainDuration);
    put("mainTrackError", kvoToUtf8(in.mainTrackError));
    put("czCurrentTime", czPosition);
    put("czDuration", kvoSecondsFromMicros(in.czDuration));
    put("czPosition", czPosition);
    put("competitionMode", in.competitionMode);
    put("competitionCueActive", in.competitionCueActive);
    put("brimloActive", in.competitionMode);
    put("teamsFingerprint", kvoToUtf8(fingerprint));
    // The same index under two keys that differ when there is none: -1 here, null in
    // activeCutIndex.
    put("activeSegment", in.activeCutIndex.value_or(-1));
    put("activeCutIndex", in.activeCutIndex ? KvoJson(*in.activeCutIndex) : KvoJson(nullptr));
    put("activeExtraTrackId", kvoTextOrNull(in.activeExtraTrackId));
    put("extraTrackFadeOutSeconds", in.extraTrackFadeOutSeconds);
    put("playedExtraTrackIds", textList(in.playedExtraTrackIds));
    put("remoteOnline", in.remoteOnlineCount > 0);
    put("remoteCount", in.remoteOnlineCount);
    put("remoteOnlineCount", in.remoteOnlineCount);
    put("remoteApkAvailable", in.remoteApk.has_value());
    // Without a package the numbers are 0 and the two addresses below are written all the same, so
    // remoteApkAvailable is what tells the cases apart.
    put("remoteApkBuild", in.remoteApk ? in.remoteApk->build : 0);
    put("remoteApkSize", in.remoteApk ? in.remoteApk->size : 0);
    put("remoteApkModified", in.remoteApk ? in.remoteApk->modifiedSeconds : 0);
    put("remoteApkUrl", base + "/remote.apk");
    put("remoteUpdateUrl", base + "/remote-update");
    put("remotes", std::move(in.remotes));
    put("masterRemoteId", kvoToUtf8(in.masterRemoteId));
    // This and remoteRole depend on the caller's id, so a finished document fits only callers for
    // whom both come out the same.
    put("remoteControlAllowed", kvoRemoteControlAllowed(in.masterRemoteId, in.cid));
    put("remoteRole", kvoToUtf8(kvoRemoteRole(in.masterRemoteId, in.cid)));
    put("remoteDeckSplitMode", in.remoteDeckSplitMode);
    put("powerDialogOpen", in.powerDialogOpen);
    put("powerDialogSource", kvoToUtf8(in.powerDialogSource));
    put("hostPlatform", "windows");
    put("hostCanPowerOff", true);
    put("serverKind", "sarn-native");
    put("pellarSelectedTeamIds", textList(in.pellarSelectedTeamIds));
    // When not set, the key is left alone: absent, or whatever the payload brought along.
    if (in.pellarSongs) {
        put("pellarSongs", std::move(*in.pellarSongs));
    }
    return doc;
}

QList<QByteArray> kvoStateDocumentPieces(const KvoJson& document,
                                         std::initializer_list<KvoWrittenValue> written) {
    // There are no top-level keys to replace here, so written is ignored and the text is a single
    // piece.
    if (!document.is_object()) {
        return {kvoJsonCompact(document)};
    }
    // With one written value of 20000 bytes the result is three pieces: everything up to and
    // including that key's colon, the value, and the rest. A value of 100 bytes is copied into the
    // running text and leaves one piece.
    QList<QByteArray> pieces;
    QByteArray text;
    text.reserve(4096);
    // One writer for all values: setting one up per value would cost more than the small values.
    // It writes into text, which is handed on and begun anew around each shared piece.
    nlohmann::detail::serializer<KvoJson> writer(std::make_shared<ByteArrayOutput>(text), ' ',
                                                 KvoJson::error_handler_t::replace);
    text += '{';
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it != document.begin()) {
            text += ',';
        }
        const std::string& key = it.key();
        // Only keys that need escaping take the slower way through the writer. The cast matters
        // where char is signed: bytes from 0x80 up would be negative and pass for control
        // characters.
        if (std::any_of(key.begin(), key.end(), [](char c) {
                return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
            })) {
            writer.dump(KvoJson(key), false, false, 0);
        } else {
            text += '"';
            text.append(key.data(), static_cast<qsizetype>(key.size()));
            text += '"';
        }
        text += ':';
        // The first entry with this key wins, and an entry whose key the document lacks is never
        // written.
        const auto own = std::find_if(written.begin(), written.end(),
                                      [&key](const KvoWrittenValue& value) { return value.key == key; });
        if (own == written.end()) {
            writer.dump(it.value(), false, false, 0);
        } else if (own->text.size() < kvoSharedPieceBytes) {
            // Goes in unchecked, as does a large value, so the text must be one complete compact
            // JSON value.
            text += own->text;
        } else {
            // Closes the running text right after the colon, so that the shared value follows its
            // key when the pieces are sent in order.
            pieces.append(text);
            pieces.append(own->text);
            text.clear(); // a new buffer: the one handed on is not written into again
            text.reserve(4096);
        }
    }
    text += '}';
    // Holds at least the closing brace, even when a shared value came last.
    pieces.append(std::move(text));
    return pieces;
}

QByteArray kvoStateDocumentText(const KvoJson& document, std::initializer_list<KvoWrittenValue> written) {
    return kvoJoinedPieces(kvoStateDocumentPieces(document, written));
}

QByteArray kvoJoinedPieces(const QList<QByteArray>& pieces) {
    QByteArray text;
    // Adding up the sizes first lets the joined text be allocated once.
    text.reserve(
        std::accumulate(pieces.begin(), pieces.end(), qsizetype{0},
                        [](qsizetype size, const QByteArray& piece) { return size + piece.size(); }));
    for (const QByteArray& piece : pieces) {
        text += piece;
    }
    return text;
}
