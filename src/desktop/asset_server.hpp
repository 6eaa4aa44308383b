// Answers the page origin's requests from the embedded files: finds the file for a path (falling
// back to ".html", "/index.html" and last the page shell), unpacks it, and puts the page policy on
// HTML answers with fresh nonces for the placeholders the page carries. No file system, no network.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/app_context.hpp"
#include "desktop/embedded_assets.hpp"

namespace marplune::desktop {

// Placeholders a page writes where the policy's nonce goes (<style nonce="...">).
inline constexpr std::string_view kStyleNoncePlaceholder = "__MARPLUNE_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__MARPLUNE_SCRIPT_NONCE__";

struct AssetResponse {
  int status = 200;
  std::string mime_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A fresh nonce: 128 random bits in Base64.
std::string fresh_nonce();

// The policy text of one HTML response. The main page carries no style nonce, so inline styles
// that xterm.js injects stay admitted by 'unsafe-inline' (a nonce would switch that off).
std::string page_policy(const std::vector<CspDirective>& base, const std::vector<std::string>& page_digests,
                        const std::vector<std::string>& global_digests, const std::string& script_nonce,
                        const std::string& style_nonce);

class AssetServer {
 public:
  AssetServer(EmbeddedAssets assets, std::vector<CspDirective> policy,
              std::function<std::string()> make_nonce = fresh_nonce);

  const EmbeddedAsset* find(std::string_view request_path) const;
  AssetResponse serve(std::string_view request_path) const;

 private:
  EmbeddedAssets assets_;
  std::vector<CspDirective> policy_;
  std::function<std::string()> make_nonce_;
  std::unordered_map<std::string_view, const EmbeddedAsset*> by_path_;
};

}  // namespace marplune::desktop
