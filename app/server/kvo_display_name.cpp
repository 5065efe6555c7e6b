#include "kvo_display_name.h"

#include <algorithm>

namespace {

bool isRemoved(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F)         // C0, DEL, C1
           || u == 0x2028 || u == 0x2029                // line and paragraph separators
           || u == 0x200E || u == 0x200F || u == 0x061C // left-to-right, right-to-left, Arabic letter marks
           || (u >= 0x202A && u <= 0x202E)              // embeddings and overrides
           || (u >= 0x2066 && u <= 0x2069);             // isolates
}

// Tabs, line and page breaks: they separate words, so a space stands in for them.
bool isBreak(char16_t u) {
    return (u >= 0x09 && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString kvoSanitizedDisplayText(const QString& text, qsizetype maxLength) {
    QString kept;
    kept.reserve(std::min(text.size(), maxLength));
    // Whether the last kept character is the space that stands for a break.
    bool afterBreak = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= size || !text.at(i + 1).isLowSurrogate()) {
                continue; // unpaired
            }
            if (kept.size() + 2 > maxLength) {
                break;
            }
            kept += c;
            kept += text.at(++i);
            afterBreak = false;
            continue;
        }
        const bool isBreakChar = isBreak(c.unicode());
        if (isBreakChar) {
            if (kept.isEmpty() || kept.back() == QLatin1Char(' ')) {
                continue;
            }
            c = QLatin1Char(' ');
        } else if (c.isLowSurrogate() || isRemoved(c.unicode()) ||
                   ((kept.isEmpty() || afterBreak) && c.isSpace())) {
            continue;
        }
        if (kept.size() + 1 > maxLength) {
            break;
        }
        kept += c;
        afterBreak = isBreakChar;
    }
    return kept.trimmed();
}

QString kvoOneLineText(const QString& text) {
    return kvoSanitizedDisplayText(text, text.size());
}

QString kvoSanitizedHostName(const QString& text) {
    return kvoSanitizedDisplayText(text, kvoHostNameMaxLength);
}

QString kvoSanitizedRemoteIdentity(const QString& text) {
    return kvoSanitizedDisplayText(text, kvoRemoteIdentityMaxLength);
}
