#pragma once

#include "kvo_json.h"

#include <cstddef>

// An empty JSON object with room for the given number of keys. The ordered object keeps its
// entries in a vector whose keys are const, so growing it copies every value already inside
// (whole cut lists, for example); writers that know their keys reserve them up front.
inline KvoJson kvoJsonObject(std::size_t keys) {
    KvoJson object = KvoJson::object();
    object.get_ref<KvoJson::object_t&>().reserve(keys);
    return object;
}
