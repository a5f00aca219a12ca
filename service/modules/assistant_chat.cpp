/*
 * Sends one chat completion request through libcurl and pulls the first choice's message text out
 * of the answer. The constructor runs libcurl's global setup once per process and trims trailing
 * slashes from the base URL. complete builds the JSON request, posts it with the configured
 * timeouts, and gathers the body through collect into a Download capped at 1 MiB. Transport
 * failures, oversized bodies and non-2xx statuses become ChatError; a 2xx body that is not a chat
 * completion with string content gives an empty optional.
 */
#include "modules/assistant_chat.h"

#include <curl/curl.h>

#include <mutex>
#include <nlohmann/json.hpp>

namespace tessaly::service {
namespace {

using Json = nlohmann::ordered_json;

// A chat answer larger than this is no answer the assistant could use.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;

// tooLarge tells an oversized answer apart from other failed transfers, since an aborted write
// shows up as an ordinary libcurl error.
struct Download {
  std::string body;
  bool tooLarge = false;
};

// Example: with 1,048,000 bytes held, a 1,000-byte chunk would reach 1,049,000 > 1,048,576, so it
// is refused.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const std::size_t n = size * count;
  if (d->body.size() + n > kMaxAnswerBytes) {
    d->tooLarge = true;
    return 0;  // libcurl stops the transfer
  }
  d->body.append(data, n);
  return n;
}

}  // namespace

// libcurl's global setup must run once before any handle is made. Trimming turns "…/v1//" into
// "…/v1", so appending "/chat/completions" gives a single slash.
HttpChatClient::HttpChatClient(ChatSettings settings) : settings_(std::move(settings)) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  while (!settings_.baseUrl.empty() && settings_.baseUrl.back() == '/')
    settings_.baseUrl.pop_back();
}

std::optional<std::string> HttpChatClient::complete(const std::string& system,
                                                    const std::string& user) {
  const Json request = {
      {"model", settings_.model},
      {"temperature", 0},
      {"messages",
       {{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}}}};
  // The replace handler swaps invalid UTF-8 for U+FFFD instead of letting dump throw.
  const std::string body = request.dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string url = settings_.baseUrl + "/chat/completions";

  CURL* curl = curl_easy_init();
  if (!curl) throw ChatError("libcurl could not start");
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Accept: application/json");
  // Without this libcurl asks for "100 Continue" before a larger body and waits a second for it.
  headers = curl_slist_append(headers, "Expect:");
  if (!settings_.key.empty())
    headers = curl_slist_append(headers, ("Authorization: Bearer " + settings_.key).c_str());
  Download download;
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Stops libcurl from using signals for its timeouts, which matters in a threaded server.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only http and https URLs are accepted.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
  // The connect timeout never exceeds the total: 30 gives 10, 1 gives 1.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::min(10L, settings_.timeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl reads body without copying it, so body must outlive curl_easy_perform, which it does
  // as a local.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Both are freed before any throw below, so no error path leaks them.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  // libcurl's text names the address and the step, never a header, so never the key.
  if (download.tooLarge) throw ChatError("chat answer from " + url + " is larger than 1 MiB");
  if (rc != CURLE_OK)
    throw ChatError("chat request to " + url + " failed: " +
                    (*error ? std::string(error) : std::string(curl_easy_strerror(rc))));
  if (status < 200 || status > 299)
    throw ChatError("chat request to " + url + " answered HTTP " + std::to_string(status));

  // Parsing without exceptions yields a discarded value on bad JSON, which is no object, so the
  // answer is absent.
  const Json answer = Json::parse(download.body, nullptr, false);
  if (!answer.is_object()) return std::nullopt;
  const auto choices = answer.find("choices");
  if (choices == answer.end() || !choices->is_array() || choices->empty()) return std::nullopt;
  const Json& first = (*choices)[0];
  if (!first.is_object() || !first.contains("message") || !first["message"].is_object())
    return std::nullopt;
  const Json& message = first["message"];
  const auto content = message.find("content");
  if (content == message.end() || !content->is_string()) return std::nullopt;
  return content->get<std::string>();
}

}  // namespace tessaly::service
