#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <random>

// Makes fuzz inputs from a corpus, repeatably from its seed: bit flips, byte inserts and deletes,
// splices of two inputs, copied slices, the format's tokens (alone or repeated, which builds deep
// nesting), odd bytes and truncation; a few of these at a time.
class KvoFuzzMutator {
public:
    KvoFuzzMutator(std::uint64_t seed, QList<QByteArray> tokens, qsizetype maxSize);

    QByteArray mutate(const QByteArray& input, const QList<QByteArray>& corpus);
    // A number in [0, bound).
    qsizetype below(qsizetype bound);

private:
    void mutateOnce(QByteArray& data, const QList<QByteArray>& corpus);

    std::mt19937_64 m_random;
    QList<QByteArray> m_tokens;
    qsizetype m_maxSize;
};
