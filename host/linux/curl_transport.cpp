/*
 * Runs one HTTP exchange per call on a fresh libcurl easy handle: perform sets the handle up from
 * the request, and three callbacks fill one Exchange on the stack, onHeader with the status text
 * and headers, onBody with the body up to the size limit, and onProgress with the cancellation
 * check. After the transfer, cancellation and an oversized body are reported before libcurl's own
 * error, and the status code is read last.
 */
#include "linux/curl_transport.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/app_info.h"

namespace tessaly::host::linux_backend {
namespace {

// Reached by the callbacks through their user pointer; it points at the caller's request and
// cancel check, which outlive the transfer.
struct Exchange {
  const HttpRequest* request = nullptr;
  const std::function<bool()>* cancelled = nullptr;
  HttpResponse response;
  bool tooLarge = false;
  bool wasCancelled = false;
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  // The limit counts what is already kept plus this chunk: with a limit of 10, chunks of 6 then 5
  // stop on the second, keeping 6 bytes.
  if (exchange->response.body.size() + bytes > exchange->request->maxResponseBytes) {
    exchange->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  exchange->response.body.append(data, bytes);
  return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  // Each call carries one header line; trim drops its CRLF and the blanks around it.
  const std::string_view line = trim(std::string_view(data, bytes));
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (1xx) answer's headers are not the final answer's.
    exchange->response.headers.clear();
    exchange->response.statusText.clear();
    const size_t code = line.find(' ');
    // For "HTTP/1.1 201 Created" the first space ends the version and the second ends the code, so
    // statusText becomes "Created"; a status line without a reason leaves it empty.
    const size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    if (reason != std::string_view::npos) {
      exchange->response.statusText = std::string(trim(line.substr(reason + 1)));
    }
    return bytes;
  }
  const size_t colon = line.find(':');
  // Lines with no name before a colon, such as the blank line that ends the headers, are skipped.
  if (colon == std::string_view::npos || colon == 0) return bytes;
  std::string name(trim(line.substr(0, colon)));
  // Names are stored in ASCII lower case, so "Content-Type" is kept as "content-type".
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  exchange->response.headers.emplace_back(std::move(name),
                                          std::string(trim(line.substr(colon + 1))));
  return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* exchange = static_cast<Exchange*>(user);
  // A non-zero return makes curl_easy_perform fail as aborted by the callback; wasCancelled lets
  // perform report that as cancellation instead of libcurl's own text.
  if ((*exchange->cancelled)()) {
    exchange->wasCancelled = true;
    return 1;  // aborts the transfer
  }
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

CurlTransport::CurlTransport() {
  // call_once keeps the global init to a single run however many transports are made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpOutcome CurlTransport::perform(const HttpRequest& request,
                                   const std::function<bool()>& cancelled) {
  if (cancelled()) return HttpOutcome::failure("request cancelled");
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return HttpOutcome::failure("the HTTP client could not be started");
  CURL* curl = handle.get();
  Exchange exchange;
  exchange.request = &request;
  exchange.cancelled = &cancelled;
  char errorText[CURL_ERROR_SIZE] = {};
  const std::string url = request.url.text();
  const std::string agent = std::string(kProductName) + "/" + std::string(kAppVersion);

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // signals cannot tell threads apart
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
  if (request.useProxy) {
    // A proxy from the environment may serve the account service, never loopback.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1");
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // "" also overrides proxy variables
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  }

  // HEAD asks for no body, GET is a plain GET, and any other method is sent under its own name
  // with the body when there is one.
  if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // libcurl reads the body during the transfer, from the request that outlives it.
    if (request.body) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body->size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    }
  }

  curl_slist* list = curl_slist_append(nullptr, "Expect:");  // no 100-continue round trip
  for (const auto& [name, value] : request.headers) {
    // After a failed append the list was already freed and set to null, so the loop stops and the
    // failure below is returned.
    if (list == nullptr) break;
    // "Name;" is how libcurl sends a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) curl_slist_free_all(list);
    list = grown;
  }
  if (list == nullptr) return HttpOutcome::failure("out of memory building the request headers");
  const std::unique_ptr<curl_slist, ListDeleter> headers(list);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(curl);
  // Cancellation and the size limit are checked before the code, since each ends the transfer with
  // a libcurl error whose text would hide the reason.
  if (exchange.wasCancelled) return HttpOutcome::failure("request cancelled");
  if (exchange.tooLarge) {
    return HttpOutcome::failure("the response is larger than " +
                                std::to_string(request.maxResponseBytes) + " bytes");
  }
  if (code != CURLE_OK) {
    std::string text = curl_easy_strerror(code);
    // libcurl's detail, when it wrote any, follows the generic text after a colon.
    if (errorText[0] != '\0') text += std::string(": ") + errorText;
    return HttpOutcome::failure(std::move(text));
  }
  long status = 0;
  // The code of the last response; the headers of any interim answer were already cleared by
  // onHeader.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  exchange.response.status = status;
  return HttpOutcome::success(std::move(exchange.response));
}

}  // namespace tessaly::host::linux_backend
