#include "kvo_json.h"

#include <QFile>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Builds the document from the parser's events. Unlike the library's own builder it keeps an index
// of an object's keys once it has more than a handful of them (the ordered object alone searches
// its keys one by one, which makes a document of many keys take quadratic time), and it refuses
// containers nested deeper than kvoJsonMaxDepth. A repeated key keeps the place of its first
// appearance and takes the value of its last, as the library's builder does.
class DocumentBuilder {
public:
    // The ordered object's storage: a vector of (key, value) in key order.
    using Entries = KvoJson::object_t::Container;

    enum class Failure { None, Syntax, NonFinite, TooDeep };

    KvoJson root;
    Failure failure = Failure::None;

    bool null() { return take(KvoJson(nullptr)); }
    bool boolean(bool value) { return take(KvoJson(value)); }
    bool number_integer(KvoJson::number_integer_t value) { return take(KvoJson(value)); }
    bool number_unsigned(KvoJson::number_unsigned_t value) { return take(KvoJson(value)); }
    bool number_float(KvoJson::number_float_t value, const std::string& /*text*/) {
        if (!std::isfinite(value)) {
            failure = Failure::NonFinite;
            return false;
        }
        return take(KvoJson(value));
    }
    bool string(std::string& value) { return take(KvoJson(std::move(value))); }
    bool binary(KvoJson::binary_t& /*value*/) {
        failure = Failure::Syntax;
        return false;
    }

    bool start_object(std::size_t /*size*/) { return open(KvoJson::object()); }
    bool start_array(std::size_t /*size*/) { return open(KvoJson::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        Frame& frame = m_stack.back();
        Entries& object = frame.value->get_ref<KvoJson::object_t&>();
        if (const auto index = frame.find(object, name)) {
            frame.slot = &object[*index].second;
            *frame.slot = nullptr;
            return true;
        }
        object.emplace_back(std::move(name), nullptr);
        frame.remember(object);
        frame.slot = &object.back().second;
        return true;
    }

    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& error) {
        if (failure == Failure::None) {
            // 406: a number too large for a real (1e400).
            failure = error.id == 406 ? Failure::NonFinite : Failure::Syntax;
        }
        return false;
    }

private:
    // Orders the positions of an object's keys by their keys; a key still to be added is looked
    // up as text. A tree, not a hash table: its cost does not depend on which keys a sender picks.
    struct KeyOrder {
        using is_transparent = void;
        const Entries* entries;

        std::string_view at(std::size_t index) const { return (*entries)[index].first; }
        bool operator()(std::size_t a, std::size_t b) const { return at(a) < at(b); }
        bool operator()(std::string_view a, std::size_t b) const { return a < at(b); }
        bool operator()(std::size_t a, std::string_view b) const { return at(a) < b; }
    };
    using KeyIndex = std::set<std::size_t, KeyOrder>;

    // An open container; for objects, an index of their keys once they have more than a few.
    struct Frame {
        KvoJson* value;
        KvoJson* slot = nullptr; // where the value of the last key goes
        std::unique_ptr<KeyIndex> keys;

        static constexpr std::size_t linearKeys = 8;

        std::optional<std::size_t> find(const Entries& object, const std::string& name) const {
            if (keys) {
                const auto it = keys->find(std::string_view(name));
                return it == keys->end() ? std::nullopt : std::optional<std::size_t>(*it);
            }
            for (std::size_t i = 0; i < object.size(); ++i) {
                if (object[i].first == name) {
                    return i;
                }
            }
            return std::nullopt;
        }

        // Called after a new key was appended to the object.
        void remember(const Entries& object) {
            if (keys) {
                keys->insert(object.size() - 1);
            } else if (object.size() > linearKeys) {
                keys = std::make_unique<KeyIndex>(KeyOrder{&object});
                for (std::size_t i = 0; i < object.size(); ++i) {
                    keys->insert(i);
                }
            }
        }
    };

    bool take(KvoJson value) {
        put(std::move(value));
        return true;
    }

    // Places a value in the innermost open container (or as the root) and returns where it is.
    KvoJson* put(KvoJson value) {
        if (m_stack.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame& frame = m_stack.back();
        if (frame.value->is_array()) {
            auto& array = frame.value->get_ref<KvoJson::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        *frame.slot = std::move(value);
        return frame.slot;
    }

    bool open(KvoJson container) {
        if (m_stack.size() >= static_cast<std::size_t>(kvoJsonMaxDepth)) {
            failure = Failure::TooDeep;
            return false;
        }
        // The open container is the last element of its parent, which does not grow meanwhile,
        // so the pointer stays valid until the container is closed.
        KvoJson* placed = put(std::move(container));
        m_stack.push_back(Frame{placed, nullptr, nullptr});
        return true;
    }

    bool close() {
        m_stack.pop_back();
        return true;
    }

    std::vector<Frame> m_stack;
};

QString failureText(DocumentBuilder::Failure failure) {
    switch (failure) {
    case DocumentBuilder::Failure::NonFinite:
        return QStringLiteral("JSON enthält eine nicht endliche Zahl");
    case DocumentBuilder::Failure::TooDeep:
        return QStringLiteral("ungültiges JSON: zu tief verschachtelt");
    case DocumentBuilder::Failure::None:
    case DocumentBuilder::Failure::Syntax:
        break;
    }
    return QStringLiteral("ungültiges JSON");
}

} // namespace

KvoJsonResult kvoParseJson(const QByteArray& bytes) {
    KvoJsonResult result;
    // The library's reader takes a NUL byte for the end of the text and would read "1\0[[[" as 1;
    // a NUL is never part of a JSON text (inside strings it must be escaped).
    if (bytes.contains('\0')) {
        result.error = failureText(DocumentBuilder::Failure::Syntax);
        return result;
    }
    DocumentBuilder builder;
    bool parsed = false;
    try {
        parsed = KvoJson::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed) {
        result.error = failureText(builder.failure);
        return result;
    }
    result.value = std::move(builder.root);
    return result;
}

KvoJsonResult kvoReadJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        KvoJsonResult result;
        result.error = file.errorString();
        return result;
    }
    return kvoParseJson(file.readAll());
}
