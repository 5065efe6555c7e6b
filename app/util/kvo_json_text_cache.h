#pragma once

#include "kvo_json.h"
#include "kvo_shared_json_list.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KvoJsonOut;

// The written bytes of the values a KvoSharedJsonList shares, kept from one document to the next:
// a value that has not changed since the last write is not written again. The cache holds every
// value it keeps bytes for, so none of them can change under it (a change through a list that
// shares it copies it first); sweep() lets go of the values no write asked for since the sweep
// before. Not for use by two threads at once.
class KvoJsonTextCache {
public:
    // Writes the list's values as the next elements of the array that `out` has open.
    void writeElements(KvoJsonOut& out, const KvoSharedJsonList& list);
    // Forgets the values not written since the last sweep.
    void sweep();

    std::size_t size() const { return m_entries.size(); }

private:
    struct Form {
        int indent = 0;
        int level = 0;
        std::string bytes;
    };
    struct Entry {
        std::shared_ptr<const KvoJson> value;
        std::vector<Form> forms;
        bool used = false;
    };

    std::unordered_map<const KvoJson*, Entry> m_entries;
};
