#pragma once

#include "kvo_json.h"

#include <string>
#include <string_view>
#include <vector>

// Writes one document piece by piece at the end of a buffer the caller keeps: a large document
// written again and again (the saved state) reuses the buffer's room instead of growing a new one
// each time, and its parts are written from where they live without first being copied into one
// value. The bytes are exactly those of kvoJsonCompact (indent below 0) or kvoJsonIndented
// (indent 2) of the whole document.
class KvoJsonOut {
public:
    KvoJsonOut(std::string& out, int indent) : m_out(out), m_indent(indent) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the object under way.
    void key(std::string_view name);
    // A whole value: the member after key(), or the next element of the array under way.
    void value(const KvoJson& value);
    // The same with the value's bytes already written for this place (kvoAppendJson with this
    // writer's indent and depth()).
    void written(std::string_view bytes);
    // How many objects and arrays are open: the level a value written now stands at.
    int depth() const { return static_cast<int>(m_counts.size()); }
    // Below 0 for the compact form, else the spaces per level.
    int indent() const { return m_indent; }

private:
    void open(char bracket);
    void close(char bracket);
    void beforeValue();

    std::string& m_out;
    int m_indent;
    // Per open object or array: how many members or elements it has so far.
    std::vector<int> m_counts;
    bool m_afterKey = false;
};

// Appends a value as it is written at the given level of a document with the given indent (below
// 0: compact), without what goes before it on its line. At level 0 these are the bytes of
// kvoJsonCompact (indent below 0) or kvoJsonIndented (indent 2).
void kvoAppendJson(std::string& out, const KvoJson& value, int indent, int level);
