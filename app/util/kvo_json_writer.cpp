// The writers of every document the system stores or sends. They give exactly the bytes the JSON
// library's own dump gives (with invalid UTF-8 replaced), but copy plain runs of a text in one
// step instead of decoding it character by character: the stored states carry whole documents as
// texts of several megabytes.
#include "kvo_json.h"
#include "kvo_json_out.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence): then the library would write them as they are.
std::uint64_t kvoLoadWord(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

bool kvoWellFormedUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            // Plain ASCII is skipped a word at a time.
            if (end - p >= 8 &&
                (kvoLoadWord(reinterpret_cast<const char*>(p)) & 0x8080808080808080ULL) == 0) {
                p += 8;
            } else {
                ++p;
            }
            continue;
        }
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - p <= more) {
            return false;
        }
        if (p[1] < low || p[1] > high) {
            return false;
        }
        for (int i = 2; i <= more; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) {
                return false;
            }
        }
        p += more + 1;
    }
    return true;
}

// How many bytes a text's byte grows by when written: 0 for most, 1 for a quote, a backslash and
// the controls with a short escape, 5 for the other controls (\u00XX).
constexpr std::size_t kvoJsonEscapeExtra(unsigned char c) {
    if (c >= 0x20) {
        return c == '"' || c == '\\' ? 1 : 0;
    }
    return c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' ? 1 : 5;
}

// What a text holds, read eight bytes at a time: the stored states carry whole documents as texts
// of megabytes, with a quote every few bytes.
struct KvoTextScan {
    std::size_t quotesAndBackslashes = 0;
    bool controls = false;
    bool nonAscii = false;
};

constexpr std::uint64_t kvoEveryByte(unsigned char byte) {
    return 0x0101010101010101ULL * byte;
}

// The high bit of each byte of the word that is zero, and nothing else.
constexpr std::uint64_t kvoZeroBytes(std::uint64_t word) {
    constexpr std::uint64_t low7 = kvoEveryByte(0x7F);
    return ~(((word & low7) + low7) | word | low7);
}

// The high bit of each byte below 0x20.
constexpr std::uint64_t kvoControlBytes(std::uint64_t word) {
    return ~(((word & kvoEveryByte(0x7F)) + kvoEveryByte(0x60)) | word) & kvoEveryByte(0x80);
}

// The high bit of each quote and backslash.
constexpr std::uint64_t kvoQuoteBytes(std::uint64_t word) {
    return kvoZeroBytes(word ^ kvoEveryByte('"')) | kvoZeroBytes(word ^ kvoEveryByte('\\'));
}

KvoTextScan kvoScanText(std::string_view text) {
    KvoTextScan scan;
    std::uint64_t controls = 0;
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        const std::uint64_t word = kvoLoadWord(text.data() + i);
        high |= word;
        controls |= kvoControlBytes(word);
        // One flag bit per byte: the multiplication sums them in the top byte.
        scan.quotesAndBackslashes +=
            static_cast<std::size_t>(((kvoQuoteBytes(word) >> 7) * kvoEveryByte(1)) >> 56);
    }
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        high |= byte;
        controls |= byte < 0x20 ? 1 : 0;
        scan.quotesAndBackslashes += byte == '"' || byte == '\\' ? 1 : 0;
    }
    scan.controls = controls != 0;
    scan.nonAscii = (high & kvoEveryByte(0x80)) != 0;
    return scan;
}

class KvoJsonWriter {
public:
    KvoJsonWriter(std::string& out, int indent) : m_out(out), m_indent(indent) {}

    void newline(int level) {
        if (m_indent >= 0) {
            m_out.push_back('\n');
            m_out.append(static_cast<std::size_t>(level) * static_cast<std::size_t>(m_indent), ' ');
        }
    }

    void text(std::string_view text) {
        const KvoTextScan scan = kvoScanText(text);
        if (scan.nonAscii && !kvoWellFormedUtf8(text)) {
            // The library replaces what is not UTF-8; such texts are rare and short.
            library(KvoJson(std::string(text)));
            return;
        }
        if (!scan.controls) {
            plainText(text, scan.quotesAndBackslashes);
            return;
        }
        // The written length first, then one pass that copies into the room made for it: a stored
        // document inside a text has a quote every few bytes, and an append for each run between
        // two of them costs more than the copy itself.
        std::size_t length = text.size() + 2;
        for (const char c : text) {
            length += kvoJsonEscapeExtra(static_cast<unsigned char>(c));
        }
        const std::size_t at = m_out.size();
        m_out.resize(at + length);
        char* out = m_out.data() + at;
        *out++ = '"';
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (kvoJsonEscapeExtra(byte) == 0) {
                *out++ = c;
                continue;
            }
            *out++ = '\\';
            switch (byte) {
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hex[byte >> 4];
                *out++ = hex[byte & 0x0F];
                break;
            }
            }
        }
        *out = '"';
    }

    void value(const KvoJson& value, int level) {
        switch (value.type()) {
        case KvoJson::value_t::object:
            object(value, level);
            return;
        case KvoJson::value_t::array:
            array(value, level);
            return;
        case KvoJson::value_t::string:
            text(value.get_ref<const std::string&>());
            return;
        case KvoJson::value_t::boolean:
            m_out.append(value.get<bool>() ? "true" : "false");
            return;
        case KvoJson::value_t::null:
            m_out.append("null");
            return;
        case KvoJson::value_t::number_integer:
            integer(value.get<std::int64_t>());
            return;
        case KvoJson::value_t::number_unsigned:
            integer(value.get<std::uint64_t>());
            return;
        default:
            // Reals (and what the system never writes) as the library writes them.
            library(value);
            return;
        }
    }

private:
    void object(const KvoJson& value, int level) {
        if (value.empty()) {
            m_out.append("{}");
            return;
        }
        m_out.push_back('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) {
                m_out.push_back(',');
            }
            first = false;
            newline(level + 1);
            text(it.key());
            m_out.append(m_indent < 0 ? ":" : ": ");
            this->value(it.value(), level + 1);
        }
        newline(level);
        m_out.push_back('}');
    }

    void array(const KvoJson& value, int level) {
        if (value.empty()) {
            m_out.append("[]");
            return;
        }
        m_out.push_back('[');
        bool first = true;
        for (const KvoJson& element : value) {
            if (!first) {
                m_out.push_back(',');
            }
            first = false;
            newline(level + 1);
            this->value(element, level + 1);
        }
        newline(level);
        m_out.push_back(']');
    }

    template <typename Integer> void integer(Integer number) {
        std::array<char, 24> digits{};
        const std::to_chars_result written = std::to_chars(digits.data(), digits.data() + digits.size(), number);
        m_out.append(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
    }

    // A text without controls: only quotes and backslashes get a backslash before them. Words
    // without either are copied whole; in the others each byte is written after a backslash that
    // the next byte overwrites unless the byte needs it.
    void plainText(std::string_view text, std::size_t escapes) {
        const std::size_t at = m_out.size();
        m_out.resize(at + text.size() + escapes + 2);
        char* out = m_out.data() + at;
        *out++ = '"';
        const char* in = text.data();
        const char* const end = in + text.size();
        const auto escaped = [&out](char c) {
            const std::size_t backslash = c == '"' || c == '\\' ? 1 : 0;
            out[0] = '\\';
            out[backslash] = c;
            out += 1 + backslash;
        };
        for (; end - in >= 8; in += 8) {
            const std::uint64_t word = kvoLoadWord(in);
            if (kvoQuoteBytes(word) == 0) {
                std::memcpy(out, in, 8);
                out += 8;
                continue;
            }
            for (int i = 0; i < 8; ++i) {
                escaped(in[i]);
            }
        }
        for (; in < end; ++in) {
            escaped(*in);
        }
        *out = '"';
    }

    void library(const KvoJson& value) {
        m_out += value.dump(-1, ' ', false, KvoJson::error_handler_t::replace);
    }

    std::string& m_out;
    int m_indent;
};

QByteArray kvoWriteJson(const KvoJson& value, int indent) {
    std::string out;
    KvoJsonWriter(out, indent).value(value, 0);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace

void KvoJsonOut::beginObject() {
    open('{');
}

void KvoJsonOut::endObject() {
    close('}');
}

void KvoJsonOut::beginArray() {
    open('[');
}

void KvoJsonOut::endArray() {
    close(']');
}

void KvoJsonOut::key(std::string_view name) {
    KvoJsonWriter writer(m_out, m_indent);
    if (m_counts.back()++ > 0) {
        m_out.push_back(',');
    }
    writer.newline(static_cast<int>(m_counts.size()));
    writer.text(name);
    m_out.append(m_indent < 0 ? ":" : ": ");
    m_afterKey = true;
}

void KvoJsonOut::value(const KvoJson& value) {
    beforeValue();
    KvoJsonWriter(m_out, m_indent).value(value, static_cast<int>(m_counts.size()));
}

void KvoJsonOut::written(std::string_view bytes) {
    beforeValue();
    m_out.append(bytes);
}

void KvoJsonOut::beforeValue() {
    if (std::exchange(m_afterKey, false) || m_counts.empty()) {
        return;
    }
    if (m_counts.back()++ > 0) {
        m_out.push_back(',');
    }
    KvoJsonWriter(m_out, m_indent).newline(static_cast<int>(m_counts.size()));
}

void KvoJsonOut::open(char bracket) {
    beforeValue();
    m_out.push_back(bracket);
    m_counts.push_back(0);
}

void KvoJsonOut::close(char bracket) {
    const int count = m_counts.back();
    m_counts.pop_back();
    // An empty object or array closes on its line ({} and []), as the whole-value writers do.
    if (count > 0) {
        KvoJsonWriter(m_out, m_indent).newline(static_cast<int>(m_counts.size()));
    }
    m_out.push_back(bracket);
}

void kvoAppendJson(std::string& out, const KvoJson& value, int indent, int level) {
    KvoJsonWriter(out, indent).value(value, level);
}

QByteArray kvoJsonCompact(const KvoJson& value) {
    return kvoWriteJson(value, -1);
}

QByteArray kvoJsonIndented(const KvoJson& value) {
    return kvoWriteJson(value, 2);
}
