// The writers of every document the system stores or sends. They give exactly the bytes the JSON
// library's own dump gives (with invalid UTF-8 replaced), but copy plain runs of a text in one
// step instead of decoding it character by character: the stored states carry whole documents as
// texts of several megabytes.
#include "kvo_json.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence): then the library would write them as they are.
bool kvoWellFormedUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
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

class KvoJsonWriter {
public:
    KvoJsonWriter(std::string& out, int indent) : m_out(out), m_indent(indent) {}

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

    void newline(int level) {
        if (m_indent >= 0) {
            m_out.push_back('\n');
            m_out.append(static_cast<std::size_t>(level) * static_cast<std::size_t>(m_indent), ' ');
        }
    }

    void text(std::string_view text) {
        if (!kvoWellFormedUtf8(text)) {
            // The library replaces what is not UTF-8; such texts are rare and short.
            library(KvoJson(std::string(text)));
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

QByteArray kvoJsonCompact(const KvoJson& value) {
    return kvoWriteJson(value, -1);
}

QByteArray kvoJsonIndented(const KvoJson& value) {
    return kvoWriteJson(value, 2);
}
