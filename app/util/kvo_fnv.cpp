/*
 * Folds bytes one at a time into a wrapping 32-bit hash; empty input returns the start value.
 */
#include "kvo_fnv.h"

std::uint32_t kvoFnv1a32(QByteArrayView bytes) {
    std::uint32_t hash = 0x811c9dc5u;
    for (const char ch : bytes) {
        // The cast keeps bytes from 0x80 up from sign-extending into the upper bits where char is
        // signed.
        hash ^= static_cast<unsigned char>(ch);
        hash *= 0x01000193u;
    }
    return hash;
}

std::uint32_t kvoFnv1a32(const QString& text) {
    return kvoFnv1a32(QByteArrayView(text.toUtf8()));
}
