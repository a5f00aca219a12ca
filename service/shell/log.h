// The service's log: one line per event on standard error. Secrets (passwords, codes, tokens, the
// SMTP password) never go through here; the development mailer is the one writer that logs a
// whole message, because printing it is its job.
#pragma once

#include <functional>
#include <string_view>

namespace tessaly::service {

void logLine(std::string_view text);

// Replaces where lines go (tests capture them); an empty sink restores standard error. Returns
// the previous sink.
using LogSink = std::function<void(std::string_view)>;
LogSink setLogSink(LogSink sink);

}  // namespace tessaly::service
