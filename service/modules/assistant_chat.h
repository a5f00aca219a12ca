// The assistant's outgoing client: one request to an OpenAI-compatible chat service (POST
// BASE/chat/completions with a system and a user message), through libcurl. It blocks for as long
// as the service takes, up to the timeout, so only slow endpoints call it (api/router.h).
//
// The key is a secret: it travels only in the Authorization header and never appears in a log
// line or in the text of a ChatError.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace tessaly::service {

struct ChatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ChatClient {
 public:
  virtual ~ChatClient() = default;
  // The text of the first choice's message. Throws ChatError when the service cannot be reached,
  // does not answer in time or answers with an HTTP error; absent when it answers 2xx with
  // something that is not a chat completion with a text.
  virtual std::optional<std::string> complete(const std::string& system,
                                              const std::string& user) = 0;
};

struct ChatSettings {
  std::string baseUrl;  // "https://host/v1"; trailing slashes are ignored
  std::string model;
  std::string key;  // empty: no Authorization header
  long timeoutSeconds = 30;
};

class HttpChatClient final : public ChatClient {
 public:
  explicit HttpChatClient(ChatSettings settings);
  std::optional<std::string> complete(const std::string& system, const std::string& user) override;

 private:
  ChatSettings settings_;
};

}  // namespace tessaly::service
