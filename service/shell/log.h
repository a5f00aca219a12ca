// The service's log: one line per event on standard error. Secrets (passwords, codes, tokens, the
// SMTP password) never go through here; the development mailer is the one writer that logs a
// whole message, because printing it is its job.
#pragma once

#include <functional>
#include <string_view>

#include "http/message.h"

namespace tessaly::service {

void logLine(std::string_view text);

// The one line a failed request leaves: "POST /api/v1/sync/pull: 500 internal_error (database
// error)". It names the method, the path without its query (a query may carry a token, as a
// calendar feed's "?token=" does), the status, the error code and `kind`, a fixed text chosen by
// the caller. Never headers, the query, the body or an exception's text: a database error can
// quote the row it failed on, with hashes and addresses in it.
void logFailedRequest(const HttpRequest& request, int status, std::string_view errorCode,
                      std::string_view kind);

// Replaces where lines go (tests capture them); an empty sink restores standard error. Returns
// the previous sink.
using LogSink = std::function<void(std::string_view)>;
LogSink setLogSink(LogSink sink);

}  // namespace tessaly::service
