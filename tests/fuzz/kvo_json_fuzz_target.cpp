/*
 * Checks the JSON reader on arbitrary bytes by comparing it with the JSON library's own parser and
 * by writing what it read out again. Bracket depth decides first whether the library may see the
 * text at all; both sides must then agree on acceptance and on value. An accepted value goes
 * through the compact, indented and canonical forms, and each must read back equal. An empty
 * result means the input passed, otherwise the text names the first mismatch, which the libFuzzer
 * entry point turns into an abort.
 */
#include "kvo_fuzz_targets.h"

#include "util/kvo_canonical_json.h"
#include "util/kvo_json.h"

#include <cstdlib>
#include <vector>

namespace {

// The deepest nesting of brackets in the text outside strings (for valid JSON: the document's depth).
int textDepth(const QByteArray& text) {
    // The text [{"a":"]"}] gives 2, because the bracket inside the string is skipped. Invalid text
    // may close more than it opens and push depth below 0, but deepest stays at 0 or above.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char ch : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (ch == '\\') {
                escaped = true;
            } else if (ch == '"') {
                inString = false;
            }
            continue;
        }
        if (ch == '"') {
            inString = true;
        } else if (ch == '[' || ch == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return deepest;
}

// The depth of a value, walked without recursion.
int valueDepth(const KvoJson& root) {
    // Counts like textDepth: a scalar is 0, [] is 1 and [[1]] is 2. The stack holds pointers into
    // root, so the value must stay unchanged during the walk.
    int deepest = 0;
    std::vector<std::pair<const KvoJson*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) {
            continue;
        }
        deepest = std::max(deepest, depth + 1);
        for (const KvoJson& item : *value) {
            pending.emplace_back(&item, depth + 1);
        }
    }
    return deepest;
}

QString readsBackEqual(const char* form, const QByteArray& written, const KvoJson& value) {
    const KvoJsonResult again = kvoParseJson(written);
    if (!again.ok()) {
        return QStringLiteral("%1 form does not read back: %2").arg(QLatin1String(form), again.error);
    }
    if (*again.value != value) {
        return QStringLiteral("%1 form reads back different").arg(QLatin1String(form));
    }
    return {};
}

} // namespace

QString kvoFuzzJsonReader(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const KvoJsonResult parsed = kvoParseJson(text);
    const bool withinLimit = textDepth(text) <= kvoJsonMaxDepth;
    if (withinLimit) {
        // The library's own reader, without our builder; deeper texts are not handed to it.
        // That one stops at a NUL byte as at the end of the text; ours refuses the text.
        const KvoJson reference = KvoJson::parse(text.constBegin(), text.constEnd(), nullptr, false);
        // With exceptions off, the library reports a syntax error as a discarded value.
        const bool readable = !reference.is_discarded() && !text.contains('\0');
        if (parsed.ok() != readable) {
            return QStringLiteral("the reader and the library disagree on whether the text reads");
        }
        if (parsed.ok() && *parsed.value != reference) {
            return QStringLiteral("the reader builds a value different from the library's");
        }
    }
    // A refused text has no value, so it must leave here before the dereferences below.
    if (!parsed.ok()) {
        return parsed.error.isEmpty() ? QStringLiteral("refused without an error text") : QString();
    }
    if (!withinLimit || valueDepth(*parsed.value) > kvoJsonMaxDepth) {
        return QStringLiteral("a value nested past the limit was read");
    }
    const KvoJson& value = *parsed.value;
    const QByteArray compact = kvoJsonCompact(value);
    QString problem = readsBackEqual("compact", compact, value);
    if (problem.isEmpty()) {
        problem = readsBackEqual("indented", kvoJsonIndented(value), value);
    }
    if (problem.isEmpty()) {
        const std::optional<QByteArray> canonical = kvoCanonicalJson(value);
        problem = canonical ? readsBackEqual("canonical", *canonical, value)
                            : QStringLiteral("a read value has no canonical form");
    }
    // The dereference relies on the first round trip: problem is still empty only if compact has
    // already parsed. Comparing bytes is stricter than comparing values.
    if (problem.isEmpty() && kvoJsonCompact(*kvoParseJson(compact).value) != compact) {
        problem = QStringLiteral("the compact form is not stable");
    }
    return problem;
}

#ifdef KVO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString problem = kvoFuzzJsonReader(data, size);
    if (!problem.isEmpty()) {
        qFatal("%s", qPrintable(problem));
    }
    return 0;
}
#endif
