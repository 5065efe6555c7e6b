/*
 * Turns one input into a variant by applying one to four random edits and then cutting the result
 * to the size cap. The number of edits, their kinds, positions and lengths all come from one
 * seeded generator through one bounded helper, so a result depends on the calls made before it.
 * The token list and the corpus must not be empty, since entries are picked from them by index.
 */
#include "kvo_fuzz_mutator.h"

KvoFuzzMutator::KvoFuzzMutator(std::uint64_t seed, QList<QByteArray> tokens, qsizetype maxSize)
    : m_random(seed), m_tokens(std::move(tokens)), m_maxSize(maxSize) {}

qsizetype KvoFuzzMutator::below(qsizetype bound) {
    // A bound of zero or less gives 0 without a draw, which avoids a remainder by zero.
    return bound <= 0 ? 0 : static_cast<qsizetype>(m_random() % static_cast<std::uint64_t>(bound));
}

QByteArray KvoFuzzMutator::mutate(const QByteArray& input, const QList<QByteArray>& corpus) {
    QByteArray data = input;
    const qsizetype rounds = 1 + below(4);
    for (qsizetype i = 0; i < rounds; ++i) {
        mutateOnce(data, corpus);
    }
    // Cut only after the last round: in between, data may outgrow the cap, as case 5 inserts a
    // token up to 81 times.
    if (data.size() > m_maxSize) {
        data.truncate(m_maxSize);
    }
    return data;
}

void KvoFuzzMutator::mutateOnce(QByteArray& data, const QList<QByteArray>& corpus) {
    static const char oddBytes[] = {'\0', '\x7f', '\x80', '\xff', '\xc3', '\xed',
                                    '0',  '9',    '"',    '\\',   '\r',   '\n'};
    const QByteArray& token = m_tokens.at(below(m_tokens.size()));
    switch (below(9)) {
    case 0: // flip a bit
        if (!data.isEmpty()) {
            data[below(data.size())] ^= static_cast<char>(1 << below(8));
        }
        break;
    case 1: // insert a random byte
        data.insert(below(data.size() + 1), static_cast<char>(below(256)));
        break;
    case 2: // delete a few bytes
        if (!data.isEmpty()) {
            data.remove(below(data.size()), 1 + below(8));
        }
        break;
    case 3: { // splice: this input's front, another one's back
        const QByteArray& other = corpus.at(below(corpus.size()));
        data = data.left(below(data.size() + 1)) + other.mid(below(other.size() + 1));
        break;
    }
    case 4: // insert a token
        data.insert(below(data.size() + 1), token);
        break;
    case 5: // insert a token many times over
        data.insert(below(data.size() + 1), token.repeated(2 + below(80)));
        break;
    case 6: { // copy a slice elsewhere
        if (!data.isEmpty()) {
            // Copied out before the insert shifts the bytes; mid() stops at the end of the data.
            const QByteArray slice = data.mid(below(data.size()), 1 + below(64));
            data.insert(below(data.size() + 1), slice);
        }
        break;
    }
    case 7: // put an odd byte in place
        if (!data.isEmpty()) {
            data[below(data.size())] = oddBytes[below(sizeof oddBytes)];
        }
        break;
    default: // cut off the end
        data.truncate(below(data.size() + 1));
        break;
    }
}
