/*
 * Builds the download header value by walking the file name one code point at a time, dropping,
 * copying or percent-encoding each.
 */
#include "kvo_http_header_text.h"

#include <QList>

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

void appendEncoded(QByteArray& out, const QString& character) {
    const QByteArray utf8 = character.toUtf8();
    for (const char byte : utf8) {
        out += '%';
        // The cast keeps bytes from 0x80 up positive where char is signed: "ä" becomes %C3%A4.
        out += QByteArray::number(static_cast<unsigned char>(byte), 16).toUpper().rightJustified(2, '0');
    }
}

QByteArray safeText(const QString& text) {
    QByteArray out;
    // Code points instead of UTF-16 units, so a surrogate pair is encoded as one four-byte UTF-8
    // character.
    const QList<uint> codePoints = text.toUcs4();
    for (const uint c : codePoints) {
        const auto codePoint = static_cast<char32_t>(c);
        if (isControl(codePoint)) {
            continue;
        }
        if (codePoint < 0x80 && codePoint != U'%' && codePoint != U'"' && codePoint != U'\\') {
            out += static_cast<char>(codePoint);
        } else {
            appendEncoded(out, QString::fromUcs4(&codePoint, 1));
        }
    }
    return out;
}

} // namespace

QByteArray kvoAttachmentDisposition(const QString& fileName) {
    return "attachment; filename=\"" + safeText(fileName) + '"';
}
