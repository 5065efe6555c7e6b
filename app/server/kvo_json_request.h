#pragma once

#include "kvo_http_server_request.h"

#include "util/kvo_json.h"

// The JSON body of a request as an object: strict UTF-8 (malformed bytes are an error), blank text
// gives an empty object, anything but a JSON object is the error "Ungueltiger JSON Body", and so is
// a document with a non-finite number (1e400). Throws std::runtime_error with the error's text,
// which the router answers with 500.
KvoJson kvoReadJsonRequest(const KvoHttpServerRequest& request);
