/*
 * Turns the local state's fields into JSON, either as one value in memory or as text written piece
 * by piece. A single template names the members and their order and hands them to a sink, so a
 * member added there reaches both forms. A sink has to offer member() for single values and list()
 * for sequences. The text form can also take a cache, which then writes the elements of the shared
 * event lists.
 */
#include "kvo_local_state_payload.h"

#include "util/kvo_iso_time.h"
#include "util/kvo_json_object.h"
#include "util/kvo_json_out.h"
#include "util/kvo_json_text_cache.h"

namespace {

// The payload's members in their fixed order, given to a sink that either builds one value of
// them or writes them out as they come.
template <typename Sink> void kvoEmitLocalStatePayload(const KvoLocalStateFields& f, Sink& sink) {
    sink.list("teams", f.teams, [](const KvoTeam& team) { return team.toJson(); });
    sink.member("currentId", f.currentId ? KvoJson(kvoToUtf8(*f.currentId)) : KvoJson(nullptr));
    sink.member("volMain", f.volMain);
    sink.member("volCz", f.volCz);
    sink.member("czRepeat", kvoToUtf8(f.czRepeat));
    sink.member("volTabata", f.volTabata);
    sink.member("volSally", f.volSally);
    sink.member("hostName", kvoToUtf8(f.hostName));
    sink.member("extraTrackPlayedThresholdPercent", f.extraTrackPlayedThresholdPercent);
    sink.member("extraTrackPlayedVisibleMinutes", f.extraTrackPlayedVisibleMinutes);
    sink.member("pellarServerId", kvoToUtf8(f.pellarServerId));
    // The stated return type hands each element on by reference; a deduced one would copy it.
    const auto same = [](const KvoJson& value) -> const KvoJson& { return value; };
    sink.list("pellarOutbox", f.pellarOutbox, same);
    sink.list("pellarDeferredEvents", f.pellarDeferredEvents, same);
    sink.list("pellarSeenEventIds", f.pellarSeenEventIds,
              [](const QString& id) { return KvoJson(kvoToUtf8(id)); });
    sink.list("pellarCutConflicts", f.pellarCutConflicts, same);
    sink.list("pellarSongOffers", f.pellarSongOffers, same);
    // Anything other than an object is replaced by an empty one, so a reader finds an object under
    // this key and the next.
    sink.member("pellarSongDecisions",
                f.pellarSongDecisions.is_object() ? f.pellarSongDecisions : KvoJson::object());
    sink.member("pellarSongHashCache",
                f.pellarSongHashCache.is_object() ? f.pellarSongHashCache : KvoJson::object());
    // The only member that is left out when unset; currentId and pellarLastNotice are written as
    // null instead.
    if (f.pellarNoticeSnoozedUntil) {
        sink.member("pellarNoticeSnoozedUntil", kvoToUtf8(kvoIsoFromMicros(*f.pellarNoticeSnoozedUntil)));
    }
    sink.list("pellarInfoNotices", f.pellarInfoNotices, same);
    sink.member("pellarLastNotice", f.pellarLastNotice ? *f.pellarLastNotice : KvoJson(nullptr));
}

// Builds the payload as one value.
struct KvoPayloadBuilder {
    // The emitter gives 21 members when the snooze time is set and 20 when it is not.
    KvoJson payload = kvoJsonObject(21);

    void member(const char* key, KvoJson value) { payload[key] = std::move(value); }
    template <typename List, typename ToJson> void list(const char* key, const List& items, ToJson toJson) {
        KvoJson list = KvoJson::array();
        // Reserves on the array inside the value, so that it does not have to grow while the
        // elements are added.
        list.get_ref<KvoJson::array_t&>().reserve(static_cast<std::size_t>(items.size()));
        for (const auto& item : items) {
            list.push_back(toJson(item));
        }
        payload[key] = std::move(list);
    }
};

// Writes the payload's members as they come: the event lists are written from the shared events
// themselves, never copied.
struct KvoPayloadWriter {
    // Held by reference, so the output object must outlive the writer.
    KvoJsonOut& out;
    KvoJsonTextCache* events = nullptr;

    void member(const char* key, const KvoJson& value) {
        out.key(key);
        out.value(value);
    }
    template <typename List, typename ToJson> void list(const char* key, const List& items, ToJson toJson) {
        out.key(key);
        out.beginArray();
        for (const auto& item : items) {
            out.value(toJson(item));
        }
        out.endArray();
    }
    // Chosen over the general list() for shared lists, being the more specialised overload. With a
    // cache toJson is not called, so a shared list must be passed with a function that returns its
    // elements unchanged, or the two ways would write different text.
    template <typename ToJson> void list(const char* key, const KvoSharedJsonList& items, ToJson toJson) {
        if (events == nullptr) {
            // Both template arguments are spelled out to reach the general overload; a plain call
            // would choose this one again and never return.
            list<KvoSharedJsonList, ToJson>(key, items, toJson);
            return;
        }
        out.key(key);
        out.beginArray();
        events->writeElements(out, items);
        out.endArray();
    }
};

} // namespace

KvoJson kvoBuildLocalStatePayload(const KvoLocalStateFields& f) {
    KvoPayloadBuilder builder;
    kvoEmitLocalStatePayload(f, builder);
    // The move is needed because a member of a local object is not moved by a plain return, and
    // the whole payload would be copied.
    return std::move(builder.payload);
}

void kvoWriteLocalStatePayload(const KvoLocalStateFields& f, std::string& out, int indent,
                               KvoJsonTextCache* events) {
    KvoJsonOut json(out, indent);
    KvoPayloadWriter writer{.out = json, .events = events};
    // The emitter gives members only, so the braces around them are written here; the builder
    // starts from an object instead.
    json.beginObject();
    kvoEmitLocalStatePayload(f, writer);
    json.endObject();
}
