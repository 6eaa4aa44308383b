/*
 * Turns a request path into a complete response, with a Content-Security-Policy header on HTML. In
 * serve, find picks the embedded file, unpack decompresses it, replace_all writes nonces into the
 * page, and page_policy puts the same nonces into the header beside the script digests. Body and
 * header have to agree on the nonces, which is why serve makes them and hands them to both.
 */
#include "desktop/asset_server.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <cstdlib>
#include <optional>
#include <span>

#include "common/base64.hpp"

namespace marplune::desktop {
namespace {

std::optional<std::string> unpack(std::span<const std::uint8_t> packed) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!decoder) return std::nullopt;
  std::string out;
  std::size_t available_in = packed.size();
  const std::uint8_t* next_in = packed.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::uint8_t buffer[64 * 1024];
  // All input is offered from the first call, so the loop repeats only when the buffer is full; a
  // 150 KiB file needs three rounds. Cut-off input ends it with a request for more input, which
  // counts as failure below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(decoder);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string replace_all(std::string text, std::string_view placeholder, const std::string& value) {
  // The search resumes behind the inserted value, so a value that contains the placeholder cannot
  // make the loop endless. The placeholder must not be empty, since an empty one matches
  // everywhere.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

}  // namespace

std::string fresh_nonce() {
  // sodium_init returns 1 when it has already run, so calling it for each nonce is fine and only a
  // negative result is a failure.
  if (sodium_init() < 0) std::abort();  // without a random source no policy nonce can be trusted
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  return to_base64(std::span<const std::uint8_t>(bytes));
}

std::string page_policy(const std::vector<CspDirective>& base, const std::vector<std::string>& page_digests,
                        const std::vector<std::string>& global_digests, const std::string& script_nonce,
                        const std::string& style_nonce) {
  std::vector<CspDirective> directives = base;
  // `initial` is used only when the directive is missing; an existing one keeps its sources.
  // Adding one may reallocate the vector and invalidate references returned earlier, so script-src
  // must be finished before style-src is requested. With a base of default-src 'self', no digests
  // and the script nonce "abc", the result is "default-src 'self'; script-src 'self' 'nonce-abc'".
  auto directive = [&](const std::string& name, std::vector<std::string> initial) -> CspDirective& {
    for (CspDirective& existing : directives) {
      if (existing.name == name) return existing;
    }
    return directives.emplace_back(CspDirective{name, std::move(initial)});
  };
  CspDirective& script = directive("script-src", {"'self'"});
  script.sources.insert(script.sources.end(), page_digests.begin(), page_digests.end());
  script.sources.insert(script.sources.end(), global_digests.begin(), global_digests.end());
  if (!script_nonce.empty()) script.sources.push_back("'nonce-" + script_nonce + "'");
  if (!style_nonce.empty()) directive("style-src", {"'self'"}).sources.push_back("'nonce-" + style_nonce + "'");

  std::string policy;
  for (const CspDirective& each : directives) {
    if (!policy.empty()) policy += "; ";
    policy += each.name;
    for (const std::string& source : each.sources) policy += " " + source;
  }
  return policy;
}

AssetServer::AssetServer(EmbeddedAssets assets, std::vector<CspDirective> policy,
                         std::function<std::string()> make_nonce)
    : assets_(std::move(assets)), policy_(std::move(policy)), make_nonce_(std::move(make_nonce)) {
  // The index holds pointers to the elements of assets_.files, so it is filled after the move into
  // the member, and the files must stay unchanged from then on.
  for (const EmbeddedAsset& file : assets_.files) by_path_.emplace(file.path, &file);
}

const EmbeddedAsset* AssetServer::find(std::string_view request_path) const {
  std::string path(request_path);
  if (!path.starts_with('/')) path.insert(0, "/");
  // For "docs" the order is "/docs", "/docs.html", "/docs/index.html", "/index.html". An unknown
  // path thus gets the page shell, and nullptr is left for a set of files without "/index.html".
  const std::string candidates[] = {path, path + ".html", (path.ends_with('/') ? path : path + "/") + "index.html",
                                    "/index.html"};
  for (const std::string& candidate : candidates) {
    if (auto found = by_path_.find(candidate); found != by_path_.end()) return found->second;
  }
  return nullptr;
}

AssetResponse AssetServer::serve(std::string_view request_path) const {
  const EmbeddedAsset* file = find(request_path);
  if (!file) return {404, "text/plain", "Not found", {}};
  auto body = unpack(file->brotli);
  if (!body) return {500, "text/plain", "Corrupt embedded file", {}};

  AssetResponse response{200, std::string(file->mime_type), std::move(*body), {}};
  if (file->mime_type == "text/html") {
    // An empty nonce tells page_policy that the page has no such placeholder, and none is added to
    // the policy.
    std::string script_nonce, style_nonce;
    if (response.body.find(kScriptNoncePlaceholder) != std::string::npos) {
      script_nonce = make_nonce_();
      response.body = replace_all(std::move(response.body), kScriptNoncePlaceholder, script_nonce);
    }
    if (response.body.find(kStyleNoncePlaceholder) != std::string::npos) {
      style_nonce = make_nonce_();
      response.body = replace_all(std::move(response.body), kStyleNoncePlaceholder, style_nonce);
    }
    // Looked up by the path of the file found, not the one requested, so a page reached through a
    // fallback still gets its own digests.
    auto digests = assets_.page_digests.find(std::string(file->path));
    static const std::vector<std::string> kNone;
    response.headers.emplace_back("Content-Security-Policy",
                                  page_policy(policy_, digests == assets_.page_digests.end() ? kNone : digests->second,
                                              assets_.global_script_digests, script_nonce, style_nonce));
  }
  return response;
}

}  // namespace marplune::desktop
