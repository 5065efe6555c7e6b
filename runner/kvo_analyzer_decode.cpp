/*
 * Turns a failed decode step and its 32-bit status into the German error text, with the status as
 * fixed-width hexadecimal where the step has one.
 */
#include "kvo_analyzer_decode.h"

QString StatusCodeText(std::int32_t status) {
    // The unsigned cast keeps the bit pattern of a negative status: -12 becomes 0xFFFFFFF4. The
    // upper-casing covers the digits alone, so the "0x" stays lower case.
    return QStringLiteral("0x") + QString::number(static_cast<std::uint32_t>(status), 16)
                                      .rightJustified(8, QLatin1Char('0'))
                                      .toUpper();
}

QString kvoAnalyzerDecodeErrorText(KvoAnalyzerDecodeFailure failure, std::int32_t status) {
    switch (failure) {
    case KvoAnalyzerDecodeFailure::open:
        return QStringLiteral("Audiodatei konnte nicht geoeffnet werden: ") + StatusCodeText(status);
    case KvoAnalyzerDecodeFailure::decoderSetup:
        return QStringLiteral("PCM-Decoder konnte nicht eingerichtet werden: ") + StatusCodeText(status);
    case KvoAnalyzerDecodeFailure::unexpectedFormat:
        return QStringLiteral("Unerwartetes PCM-Audioformat");
    case KvoAnalyzerDecodeFailure::read:
        return QStringLiteral("Audiodatei konnte nicht dekodiert werden: ") + StatusCodeText(status);
    case KvoAnalyzerDecodeFailure::noSamples:
        return QStringLiteral("Audiodatei enthaelt keine PCM-Samples");
    }
    // Reached by a value outside the enumerators; it gets the text of a read failure.
    return QStringLiteral("Audiodatei konnte nicht dekodiert werden: ") + StatusCodeText(status);
}
