#pragma once

#include "util/kvo_http_client.h"
#include "util/kvo_json.h"

#include <stdexcept>

// A failed exchange with a peer; what() is the German text for the log and the journal.
class KvoPellarError : public std::runtime_error {
public:
    explicit KvoPellarError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The JSON value of a peer's answer. Throws KvoPellarError when the request failed, the status is
// outside 200-299 ("HTTP <status>: <body>"), the body is not UTF-8 or not JSON.
KvoJson kvoPellarJsonAnswer(const KvoHttpResponse& response);
