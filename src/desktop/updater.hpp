// Self-update, fail closed: the manifest (latest.json) comes from the configured endpoint over TLS,
// a newer version is offered, and a downloaded package counts only when its signature verifies
// against the configured public key (minisign format over Ed25519). Without a valid signature
// nothing is kept. Fetching and verifying are apart, so the checks are testable without a network.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app_context.hpp"

namespace marplune::desktop {

struct UpdatePackage {
  std::string url;
  std::string signature;  // Base64 of the signature file
};

struct UpdateManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::map<std::string, UpdatePackage> platforms;  // "linux-x86_64" and the like
};

// This program's platform key in the manifest.
std::string update_target();

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text);

// The manifest's version when it is newer than `current`; a leading "v" is accepted.
std::optional<SemanticVersion> newer_version(const SemanticVersion& current, std::string_view offered);

// Checks `package` against the signature file (Base64) with the public-key file (Base64), both in
// minisign's format: the key id must match, the signature over the bytes (or over their BLAKE2b-512
// digest, for prehashed signatures) and the global signature over the trusted comment must verify.
std::expected<void, std::string> verify_update_signature(std::string_view public_key_base64, std::string_view package,
                                                         std::string_view signature_base64);

// Only a program started for automation, given a test server, fetches from loopback over plain
// http; everything else is https with certificates verified.
enum class UpdateTransport { HttpsOnly, LoopbackHttpToo };

// GET at most `limit` bytes.
std::expected<std::string, std::string> fetch_update(const std::string& url, std::size_t limit,
                                                     UpdateTransport transport);

}  // namespace marplune::desktop
