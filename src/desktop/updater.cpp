/*
 * Turns manifest text into a struct, decides whether an offered version is newer, downloads bytes
 * over libcurl under a size limit, and checks a package against a minisign signature with
 * libsodium. The functions share no state and leave the order to the caller: fetch and parse the
 * manifest, compare versions, fetch the package, then verify it. Failures come back as an error
 * text or as nullopt. A completed download says nothing about who made the bytes; that is known
 * once verify_update_signature has accepted them.
 */
#include "desktop/updater.hpp"

#include <curl/curl.h>
#include <sodium.h>
#include <sys/utsname.h>

#include <vector>

namespace marplune::desktop {
namespace {

// Decoded keys and signatures both start with two algorithm letters and this key id. A public key
// is therefore 2 + 8 + 32 = 42 bytes and a signature 2 + 8 + 64 = 74.
constexpr std::size_t kKeyIdBytes = 8;

// Decoded bytes are fewer than the Base64 characters, so a buffer as long as the text is large
// enough and is cut to the real length afterwards.
std::optional<std::string> from_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops at a foreign character.
  // Comparing that pointer with the end of the text is what rejects trailing junk.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\n\r ",
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Keeps empty lines in the middle, because the verifier picks lines by index, but adds none for a
// final newline: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// libcurl takes a count other than the one it passed as a write error, so an oversized body fails
// the whole request instead of arriving cut short. With a limit of 10 and 8 bytes held, 2 more are
// accepted and 3 are refused.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<std::pair<std::string, std::size_t>*>(user);
  if (sink->first.size() + size * count > sink->second) return 0;  // over the limit: abort the transfer
  sink->first.append(data, size * count);
  return size * count;
}

}  // namespace

std::string update_target() {
  utsname name{};
  uname(&name);
  return "linux-" + std::string(name.machine);
}

// Only the version is required. Notes and date stay empty when missing or not strings, and without
// a platforms object the map is empty. The version's form is not checked here; newer_version does
// that.
std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text) {
  auto document = parse_json(json_text);
  if (!document || !document->is_object()) return std::unexpected("the update manifest is not a JSON object");
  UpdateManifest manifest;
  const Json& root = *document;
  if (!root.contains("version") || !root["version"].is_string()) return std::unexpected("the manifest has no version");
  manifest.version = root["version"];
  if (root.contains("notes") && root["notes"].is_string()) manifest.notes = root["notes"];
  if (root.contains("pub_date") && root["pub_date"].is_string()) manifest.pub_date = root["pub_date"];
  if (root.contains("platforms") && root["platforms"].is_object()) {
    for (const auto& [target, package] : root["platforms"].items()) {
      // One incomplete entry rejects the whole manifest, even when it belongs to another platform.
      if (!package.is_object() || !package.contains("url") || !package["url"].is_string() ||
          !package.contains("signature") || !package["signature"].is_string()) {
        return std::unexpected("the manifest's entry for " + target + " lacks url or signature");
      }
      manifest.platforms[target] = {package["url"], package["signature"]};
    }
  }
  return manifest;
}

// Against a current 1.2.9, "v1.3.0" yields 1.3.0, while "1.2.9", "1.2.8" and unreadable text yield
// nullopt, so neither a reinstall nor a downgrade is offered.
std::optional<SemanticVersion> newer_version(const SemanticVersion& current, std::string_view offered) {
  if (offered.starts_with('v')) offered.remove_prefix(1);
  auto version = parse_semantic_version(offered);
  if (!version || !(*version > current)) return std::nullopt;
  return version;
}

std::expected<void, std::string> verify_update_signature(std::string_view public_key_base64, std::string_view package,
                                                         std::string_view signature_base64) {
  // Returns 1 when the library is already initialised, so only a negative result is a failure and
  // repeated calls are fine.
  if (sodium_init() < 0) return std::unexpected("the signature library failed to start");
  auto key_file = from_base64(public_key_base64);
  if (!key_file) return std::unexpected("the update public key is not Base64");
  const auto key_lines = lines_of(*key_file);
  // The first line of a minisign key file is a comment; the key is on the second, itself Base64
  // inside the outer Base64.
  auto key = key_lines.size() >= 2 ? from_base64(key_lines[1]) : std::nullopt;
  if (!key || key->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || key->substr(0, 2) != "Ed") {
    return std::unexpected("the update public key is malformed");
  }

  auto signature_file = from_base64(signature_base64);
  if (!signature_file) return std::unexpected("the update signature is not Base64");
  const auto lines = lines_of(*signature_file);
  // The four lines are an untrusted comment, the signature, the trusted comment and the global
  // signature. The count is checked first because all later indexing relies on it.
  if (lines.size() < 4 || !lines[2].starts_with("trusted comment: ")) {
    return std::unexpected("the update signature is malformed");
  }
  auto signature = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // The exact sizes must hold before the pointers below step over the 10 leading bytes, since
  // libsodium reads fixed lengths from them.
  if (!signature || signature->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES) {
    return std::unexpected("the update signature is malformed");
  }
  const std::string algorithm = signature->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return std::unexpected("the update signature's algorithm is unknown");
  // The key id is public, so a match proves nothing by itself; it tells a signature by another key
  // apart from a damaged package.
  if (signature->substr(2, kKeyIdBytes) != key->substr(2, kKeyIdBytes)) {
    return std::unexpected("the update was signed with another key");
  }
  const auto* public_key = reinterpret_cast<const unsigned char*>(key->data() + 2 + kKeyIdBytes);
  const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature->data() + 2 + kKeyIdBytes);

  std::string signed_bytes(package);
  if (algorithm == "ED") {  // prehashed: the signature covers the BLAKE2b-512 digest
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                       nullptr, 0);
    signed_bytes.assign(reinterpret_cast<const char*>(digest), sizeof digest);
  }
  if (crypto_sign_verify_detached(signature_bytes, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                  signed_bytes.size(), public_key) != 0) {
    return std::unexpected("the update's signature does not verify");
  }
  // The global signature covers the 64 raw signature bytes followed by the comment text without
  // its prefix. This ties the comment to this signature, so one copied from another release fails.
  const std::string trusted = std::string(signature_bytes, signature_bytes + crypto_sign_BYTES) +
                              lines[2].substr(std::string_view("trusted comment: ").size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(trusted.data()), trusted.size(),
                                  public_key) != 0) {
    return std::unexpected("the update signature's trusted comment does not verify");
  }
  return {};
}

std::expected<std::string, std::string> fetch_update(const std::string& url, std::size_t limit,
                                                     UpdateTransport transport) {
  // The loopback test server is named by address, so no name lookup can point it elsewhere.
  const bool loopback_http = transport == UpdateTransport::LoopbackHttpToo && url.starts_with("http://127.0.0.1:");
  if (!url.starts_with("https://") && !loopback_http) {
    return std::unexpected("updates are fetched over https only: " + url);
  }
  CURL* curl = curl_easy_init();
  if (!curl) return std::unexpected("the HTTP client failed to start");
  std::pair<std::string, std::size_t> sink{{}, limit};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Narrows libcurl to the scheme just checked. Redirects may lead only to https, and the loopback
  // case follows none, so a plain-http answer cannot send the request elsewhere.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, loopback_http ? "http" : "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, loopback_http ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return std::unexpected(std::string("update request failed: ") + curl_easy_strerror(code));
  // libcurl counts an HTTP error page as a successful transfer, so the status needs its own check
  // or a 404 body would be returned as the update.
  if (status != 200) return std::unexpected("update request answered " + std::to_string(status));
  return std::move(sink.first);
}

}  // namespace marplune::desktop
