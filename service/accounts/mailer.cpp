/*
 * Builds RFC 5322 messages and hands them to one of two Mailer implementations. composeMail
 * assembles the headers and body from a MailMessage, a sender, a time and a Message-ID. It encodes
 * a non-ASCII subject and turns line ends into CRLF. OutboxMailer writes each message to a
 * time-named file under its directory and logs it. SmtpMailer delivers through libcurl, feeding
 * the text through a read callback and letting a stop token cut the transfer short. Both take the
 * time from their Clock and the random Message-ID part from their Random.
 */
#include "accounts/mailer.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>

#include "shell/log.h"

namespace tessaly::service {
namespace {

std::string base64(std::string_view data) {
  ensureSodium();
  const auto variant = sodium_base64_VARIANT_ORIGINAL;
  // The encoded length includes a terminating NUL, so the buffer is one byte too long and the
  // resize at the NUL trims it; e.g. 4 bytes encode to 8 characters in a 9-byte buffer.
  std::string out(sodium_base64_ENCODED_LEN(data.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), variant);
  out.resize(out.find('\0'));
  return out;
}

// RFC 2047 encoded word, so a Chinese subject survives every mail server.
std::string encodeHeader(const std::string& text) {
  // A byte at 0x80 or above means non-ASCII text; a pure ASCII subject goes out unchanged.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return "=?UTF-8?B?" + base64(text) + "?=";
  return text;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Dropping every CR and writing one before each LF turns both "\n" and "\r\n" into "\r\n".
    if (c == '\r') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::tm utcTime(std::int64_t ms) {
  // Milliseconds are truncated to whole seconds, e.g. 1'700'000'000'999 becomes second
  // 1'700'000'000.
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::string rfc5322Date(std::int64_t ms) {
  const std::tm tm = utcTime(ms);
  char buf[64];
  // The time is taken as UTC, so the zone is written as +0000.
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

std::string newMessageId(Random& random, const std::string& from) {
  const std::string address = envelopeAddress(from);
  const std::size_t at = address.find('@');
  // The domain comes from the sender's envelope address. When that address has no '@', the domain
  // "tessaly" is used.
  return "<" + random.token(12) + "@" +
         (at == std::string::npos ? "tessaly" : address.substr(at + 1)) + ">";
}

}  // namespace

std::string envelopeAddress(const std::string& from) {
  // Takes the last '<' and '>', and only when both are present with '>' after '<'. Otherwise the
  // whole string is the address.
  const std::size_t open = from.rfind('<');
  const std::size_t close = from.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open)
    return from.substr(open + 1, close - open - 1);
  return from;
}

std::string composeMail(const MailMessage& message, const std::string& from, std::int64_t dateMs,
                        const std::string& messageId, bool base64Body) {
  std::string out;
  out += "From: " + from + "\r\n";
  // MailMessage.to is a checked address with no angle brackets or line breaks, so it cannot close
  // the brackets or end the header.
  out += "To: <" + message.to + ">\r\n";
  out += "Subject: " + encodeHeader(message.subject) + "\r\n";
  out += "Date: " + rfc5322Date(dateMs) + "\r\n";
  out += "Message-ID: " + messageId + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  if (base64Body) {
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::string encoded = base64(crlf(message.body));
    // The base64 text is cut into lines of 76 characters, each ending in CRLF.
    for (std::size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
  } else {
    out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    out += crlf(message.body);
    // The 8-bit body always ends in CRLF; one is added only when it is missing.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  }
  return out;
}

OutboxMailer::OutboxMailer(std::filesystem::path dir, std::string from, const Clock& clock,
                           Random& random)
    : dir_(std::move(dir)), from_(std::move(from)), clock_(clock), random_(random) {}

void OutboxMailer::send(const MailMessage& message) {
  const std::int64_t now = clock_.nowMs();
  // The outbox keeps the body readable as 8-bit text; only SMTP encodes it.
  const std::string text = composeMail(message, from_, now, newMessageId(random_, from_), false);
  // Named by time and a random part: never by the address, which may hold any character.
  const std::tm tm = utcTime(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  char millis[8];
  // now % 1000 gives the milliseconds, e.g. 1'700'000'000'123 gives "123". The eight random
  // characters that follow keep names apart within the same millisecond.
  std::snprintf(millis, sizeof millis, "%03d", static_cast<int>(now % 1000));
  const auto file =
      dir_ / (std::string(stamp) + "-" + millis + "-" + random_.uuid().substr(0, 8) + ".eml");
  std::error_code ec;
  // A failure here is not reported directly; a directory that cannot be made shows up as the write
  // failure below.
  std::filesystem::create_directories(dir_, ec);
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
    // The stream is checked after writing, and its scope closes the file before the log line is
    // written.
    if (!out) throw MailError("cannot write " + file.string());
  }
  logLine("mail to " + message.to + " (written to " + file.string() + "):\n" + text);
}

SmtpMailer::SmtpMailer(SmtpSettings settings, const Clock& clock, Random& random)
    : settings_(std::move(settings)), clock_(clock), random_(random) {
  static std::once_flag once;
  // curl_global_init runs once for the process, when the first SmtpMailer is built, rather than
  // once per mailer.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

struct Upload {
  std::string_view data;
  std::size_t offset = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  // Copies at most the size of libcurl's buffer. It returns 0 once all the text has been sent,
  // which ends the upload.
  const std::size_t n = std::min(size * count, up->data.size() - up->offset);
  std::memcpy(buffer, up->data.data() + up->offset, n);
  up->offset += n;
  return n;
}

// libcurl calls this about once a second even while the server is silent.
int abandonWhenStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes libcurl abort the transfer, so curl_easy_perform fails.
  return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

}  // namespace

void SmtpMailer::send(const MailMessage& message) {
  // SMTP gets a base64 body, so every byte on the wire is ASCII.
  const std::string text = composeMail(message, settings_.from, clock_.nowMs(),
                                       newMessageId(random_, settings_.from), true);
  CURL* curl = curl_easy_init();
  if (!curl) throw MailError("libcurl could not start");
  const std::string scheme = settings_.security == "tls" ? "smtps://" : "smtp://";
  const std::string url = scheme + settings_.host + ":" + std::to_string(settings_.port);
  const std::string from = "<" + envelopeAddress(settings_.from) + ">";
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + message.to + ">").c_str());
  Upload upload{text};
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // NOSIGNAL stops libcurl from using signals for its timeouts, because send runs on several
  // threads at once.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
  // Connecting gets at most 10 seconds, or less when the whole timeout is shorter.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::min(10L, settings_.timeoutSeconds));
  // For any setting except "none", TLS is required: with starttls, libcurl fails rather than go on
  // unencrypted.
  curl_easy_setopt(curl, CURLOPT_USE_SSL,
                   settings_.security == "none" ? static_cast<long>(CURLUSESSL_NONE)
                                                : static_cast<long>(CURLUSESSL_ALL));
  // Without a user name, no login is attempted.
  if (!settings_.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abandonWhenStopping);
  // abandonWhenStopping receives the stop token's address; settings_ outlives the transfer.
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &settings_.abandon);
  // libcurl calls the progress callback only when NOPROGRESS is off.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  const CURLcode rc = curl_easy_perform(curl);
  // The recipient list and the handle are freed before any throw, so a failed delivery releases
  // them too.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    // libcurl's text names the step and the server's reply, never the credentials.
    throw MailError("SMTP delivery to " + settings_.host + " failed: " +
                    (*error ? std::string(error) : std::string(curl_easy_strerror(rc))));
  }
}

}  // namespace tessaly::service
