#pragma once

#include <QString>

// Names and ids that other devices send (a host name, a remote's cid and cname) are shown on
// screens and written into every state document, so they are bounded and cleaned before they are
// kept.
inline constexpr qsizetype kvoHostNameMaxLength = 64;
inline constexpr qsizetype kvoRemoteIdentityMaxLength = 128;

// The text with one space for each run of tabs and line, paragraph or page breaks (they part
// words), without the other control characters (C0, DEL, C1), without the
// bidirectional embeddings, overrides, isolates and marks (they are invisible and reorder what
// stands around the name on screen) and without unpaired surrogates; trimmed; cut to at most
// maxLength UTF-16 units, never between the two halves of a surrogate pair; trimmed again.
QString kvoSanitizedDisplayText(const QString& text, qsizetype maxLength);

// Text from outside (a link's parameter, a backend's or a peer's message, a name) as it goes into a
// log line or a one-line message: cleaned like a display text but not cut, so it stays on its one
// line and cannot start a line of its own that reads like the program's.
QString kvoOneLineText(const QString& text);

// A device name from the network or the preferences, at most kvoHostNameMaxLength units.
QString kvoSanitizedHostName(const QString& text);

// A remote's id or name (cid, cname), at most kvoRemoteIdentityMaxLength units. The same input
// always gives the same id, so an over-long id keeps one registry entry.
QString kvoSanitizedRemoteIdentity(const QString& text);
