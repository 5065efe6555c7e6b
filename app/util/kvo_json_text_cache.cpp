/*
 * Writes list elements from bytes kept per value and layout, keyed by the value's address, and
 * drops entries left unused between two sweeps.
 */
#include "kvo_json_text_cache.h"

#include "kvo_json_out.h"

#include <algorithm>
#include <iterator>
#include <utility>

void KvoJsonTextCache::writeElements(KvoJsonOut& out, const KvoSharedJsonList& list) {
    const int indent = out.indent();
    const int level = out.depth();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto [it, inserted] = m_entries.try_emplace(&list[i]);
        Entry& entry = it->second;
        // The entry takes a share of the value, so the address serving as its key cannot be freed
        // and reused while the entry lives.
        if (inserted) {
            entry.value = list.share(i);
        }
        entry.used = true;
        // Line breaks inside the bytes depend on both numbers: bytes made at level 1 do not fit
        // level 2.
        auto form = std::find_if(entry.forms.begin(), entry.forms.end(), [&](const Form& candidate) {
            return candidate.indent == indent && candidate.level == level;
        });
        if (form == entry.forms.end()) {
            entry.forms.push_back(Form{.indent = indent, .level = level, .bytes = {}});
            form = std::prev(entry.forms.end());
            kvoAppendJson(form->bytes, *entry.value, indent, level);
        }
        out.written(form->bytes);
    }
}

void KvoJsonTextCache::sweep() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (std::exchange(it->second.used, false)) {
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
}
