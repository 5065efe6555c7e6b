#pragma once

#include <QByteArray>
#include <QString>

// The proof key of a browser sign-in: a verifier kept by the program and its challenge sent along.

// A new verifier: base64url (no padding) of 32 random bytes from OpenSSL's generator.
// Throws std::runtime_error when the generator fails.
QString kvoPkceVerifier();
// The S256 challenge of a verifier: base64url (no padding) of its SHA-256.
QString kvoPkceChallenge(const QString& verifier);
