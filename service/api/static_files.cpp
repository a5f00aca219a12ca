#include "api/static_files.h"

#include <fstream>
#include <iterator>

#include "shell/asset_path.h"

namespace tessaly::service {

namespace fs = std::filesystem;

StaticFiles::StaticFiles(fs::path root) {
  std::error_code ec;
  if (!root.empty() && fs::is_directory(root, ec)) root_ = fs::canonical(root, ec);
}

std::optional<HttpResponse> StaticFiles::serve(std::string_view requestPath) const {
  if (root_.empty()) return std::nullopt;
  for (const auto& candidate : shell::assetCandidates(requestPath)) {
    const fs::path file = root_ / fs::path(candidate);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    // A link inside the folder must not lead out of it.
    const fs::path real = fs::canonical(file, ec);
    if (ec) continue;
    const auto rel = real.lexically_relative(root_);
    if (rel.empty() || *rel.begin() == "..") continue;
    std::ifstream in(real, std::ios::binary);
    if (!in) continue;
    HttpResponse r;
    r.body.assign(std::istreambuf_iterator<char>(in), {});
    r.setHeader("Content-Type", std::string(shell::contentTypeFor(candidate)));
    // Built assets carry a content hash in their names; everything else must be revalidated.
    r.setHeader("Cache-Control", candidate.rfind("assets/", 0) == 0
                                     ? "public, max-age=31536000, immutable"
                                     : "no-cache");
    return r;
  }
  return std::nullopt;
}

}  // namespace tessaly::service
