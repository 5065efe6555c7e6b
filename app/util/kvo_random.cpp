/*
 * Draws from Qt's global generator, answering a zero bound itself.
 */
#include "kvo_random.h"

#include <QRandomGenerator>

std::uint32_t KvoSystemRandom::below(std::uint32_t bound) {
    if (bound == 0) {
        return 0;
    }
    return QRandomGenerator::global()->bounded(bound);
}
