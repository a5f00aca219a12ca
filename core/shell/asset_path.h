// Where a request for the interface's files is answered from. The interface is one page
// application: every address of its router (such as "/notes") must load "index.html", and the
// desktop host and the account service answer alike.
//
//   assetCandidates("/")              -> {"index.html"}
//   assetCandidates("/assets/app.js") -> {"assets/app.js", "assets/app.js.html",
//                                         "assets/app.js/index.html", "index.html"}
//   assetCandidates("/notes/")        -> {"notes", "notes.html", "notes/index.html", "index.html"}
//   assetCandidates("/a%20b.txt")     -> {"a b.txt", …}
//
// One trailing "/" is dropped and the path percent-decoded before the lookup. A path that could
// leave the folder of files (a ".." or "." segment, a backslash, a NUL, an empty segment, or a
// malformed escape) only gets "index.html".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::shell {

std::vector<std::string> assetCandidates(std::string_view requestPath);

// The media type served for a file name, by its extension ("application/octet-stream" if unknown).
std::string_view contentTypeFor(std::string_view fileName);

}  // namespace tessaly::shell
