/*
 * Serves the interface from the compiled-in table: lookups scan it linearly, comparing paths with
 * their leading slash removed, and every hit is decompressed whole into a string on each call,
 * with nothing cached. serveEmbedded tries the asset candidates of a request path, while
 * embeddedText looks up one exact key.
 */
#include "core/embedded_files.h"

#include "shell/asset_path.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace tessaly::host {
namespace {

// Only one leading slash is dropped from the table path, so key must come without it; with
// duplicate paths the earlier entry wins.
const EmbeddedFile* findKey(EmbeddedTable table, std::string_view key) {
  for (const EmbeddedFile& file : table) {
    std::string_view path = file.path;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path == key) return &file;
  }
  return nullptr;
}

// Lets the unique_ptr destroy the decoder on each return from brotliDecompress, failures included.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

const EmbeddedFile* findEmbedded(EmbeddedTable table, std::string_view requestPath) {
  for (const std::string& candidate : shell::assetCandidates(requestPath)) {
    if (const EmbeddedFile* file = findKey(table, candidate)) return file;
  }
  return nullptr;
}

std::optional<std::string> brotliDecompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, 64 * 1024> chunk{};
  std::size_t availableIn = compressed.size();
  const std::uint8_t* nextIn = compressed.data();
  // All input is handed over on the first call, and output comes out in 64 KiB chunks, appended
  // before the result is checked, so a 150 KiB file takes three passes, the first two ending in
  // NEEDS_MORE_OUTPUT.
  for (;;) {
    std::size_t availableOut = chunk.size();
    std::uint8_t* nextOut = chunk.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - availableOut);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what the generator wrote.
        if (availableIn != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream was cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

Outcome<ServedFile> serveEmbedded(EmbeddedTable table, std::string_view requestPath) {
  const EmbeddedFile* file = findEmbedded(table, requestPath);
  if (file == nullptr) return Outcome<ServedFile>::failure("the embedded files have no index.html");
  // The content type comes from this slash-free key, not from the request path, so a request that
  // falls back to index.html is served with the type of index.html.
  std::string key(file->path.substr(file->path.starts_with('/') ? 1 : 0));
  std::optional<std::string> body = brotliDecompress(file->compressed);
  if (!body) {
    return Outcome<ServedFile>::failure("embedded file " + std::string(file->path) + " is corrupt");
  }
  const std::string_view type = shell::contentTypeFor(key);
  return Outcome<ServedFile>::success(ServedFile{std::move(key), type, std::move(*body)});
}

Outcome<std::string> embeddedText(EmbeddedTable table, std::string_view key) {
  const EmbeddedFile* file = findKey(table, key);
  if (file == nullptr) {
    return Outcome<std::string>::failure("the embedded files have no " + std::string(key));
  }
  std::optional<std::string> text = brotliDecompress(file->compressed);
  if (!text) {
    return Outcome<std::string>::failure("embedded file " + std::string(file->path) +
                                         " is corrupt");
  }
  return Outcome<std::string>::success(std::move(*text));
}

}  // namespace tessaly::host
