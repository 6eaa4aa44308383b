/*
 * Tests the updater's three gates: the signature on a package, the version a manifest offers, and
 * the addresses an update may be fetched from. ReleaseKey makes a fresh key pair per object and
 * writes public keys and signatures in minisign's format, so the signature tests can produce good
 * and bad input without a stored secret key. The fetch test needs no server, as it tells a refusal
 * from a failed connection by the error text.
 */
#include "desktop/updater.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "common/base64.hpp"

namespace marplune::desktop {
namespace {

// A release key and signatures made the way the signing tool writes them.
struct ReleaseKey {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  // The same in every ReleaseKey, so two objects differ in their keys but not in their id. The id
  // alone therefore never tells them apart unless sign is given another one.
  std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";

  ReleaseKey() {
    // sodium_init returns 1 when the library was already set up, as for the second key of a test,
    // so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    crypto_sign_keypair(public_key, secret_key);
  }
  std::string public_key_file() const {
    // Base64 is applied twice: inside, to the algorithm mark, the 8-byte id and the 32-byte key,
    // 42 bytes in all; outside, to the whole two-line text.
    return to_base64(
        "untrusted comment: minisign public key\n" +
        to_base64("Ed" + key_id + std::string(reinterpret_cast<const char*>(public_key), sizeof public_key)) + "\n");
  }
  // Signs `package` and returns the signature file in Base64. An empty `id` means the object's own
  // key_id; another id makes the file claim a different key while the signing key stays the same.
  std::string sign(std::string_view package, bool prehashed = true, std::string id = {}) const {
    std::string message(package);
    // The prehashed form signs the 64-byte BLAKE2b digest and is marked ED; the other signs the
    // package itself and is marked Ed. Mark and signed bytes must go together, or the signature
    // cannot verify.
    if (prehashed) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key);
    const std::string comment = "timestamp:1700000000\tfile:marplune.tar.gz";
    const std::string signature_text(reinterpret_cast<const char*>(signature), sizeof signature);
    // The second signature covers the first one and the comment together, so neither can be
    // exchanged without the other.
    const std::string trusted = signature_text + comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(trusted.data()), trusted.size(),
                         secret_key);
    return to_base64("untrusted comment: signature\n" +
                     to_base64((prehashed ? "ED" : "Ed") + (id.empty() ? key_id : id) + signature_text) +
                     "\ntrusted comment: " + comment + "\n" +
                     to_base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n");
  }
};

TEST(UpdaterSignature, OnlyAPackageSignedWithTheConfiguredKeyVerifies) {
  const ReleaseKey release, stranger;
  const std::string package = "the release's bytes";
  EXPECT_TRUE(verify_update_signature(release.public_key_file(), package, release.sign(package)));
  EXPECT_TRUE(verify_update_signature(release.public_key_file(), package, release.sign(package, false)));
  // Each row gets one step further or less far than its neighbours, as the reason shows. The
  // stranger's key with a foreign id is turned down for the id; with the shared id it passes that
  // check and fails on the signature itself.
  const std::pair<std::string, std::string> refused[] = {
      {release.sign(package + "!"), "the update's signature does not verify"},
      {stranger.sign(package, true, std::string("\x09\x09\x09\x09\x09\x09\x09\x09")),
       "the update was signed with another key"},
      {stranger.sign(package), "the update's signature does not verify"},
      {"not base64 at all", "the update signature is not Base64"},
      {to_base64("one line only\n"), "the update signature is malformed"},
  };
  for (const auto& [signature, reason] : refused) {
    auto verified = verify_update_signature(release.public_key_file(), package, signature);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), reason);
  }
  EXPECT_FALSE(verify_update_signature("", package, release.sign(package)));
}

TEST(UpdaterSignature, TheShippedKeyIsWellFormedAndVerifiesNothingItDidNotSign) {
  const AppContext context = build_app_context(embedded_frontend_assets());
  const ReleaseKey other;
  auto verified = verify_update_signature(context.updater.pubkey, "bytes", other.sign("bytes"));
  ASSERT_FALSE(verified);
  // Any other refusal shows that the built-in key was at least readable; a malformed one would
  // also verify nothing and let the assertion above pass.
  EXPECT_NE(verified.error(), "the update public key is malformed");
}

TEST(UpdaterManifest, OffersOnlyANewerVersion) {
  auto manifest = parse_update_manifest(
      R"({"version":"v0.16.0","notes":"n","pub_date":"2026-01-01T00:00:00Z",
          "platforms":{"linux-x86_64":{"url":"https://x/p.tar.gz","signature":"c2ln"}}})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->platforms.at("linux-x86_64").url, "https://x/p.tar.gz");
  const SemanticVersion current{0, 15, 2};
  EXPECT_EQ(newer_version(current, manifest->version), (SemanticVersion{0, 16, 0}));
  // Equal and older versions are not offered, nor is text that is no version. Parts compare as
  // numbers: 0.9.9 is older than 0.15.2, though it sorts after it as text.
  for (const char* offered : {"0.15.2", "0.15.1", "0.9.9", "garbage", ""})
    EXPECT_FALSE(newer_version(current, offered));
  EXPECT_FALSE(parse_update_manifest(R"({"notes":"no version"})"));
  // A platform entry without a signature makes the whole manifest fail to parse.
  EXPECT_FALSE(parse_update_manifest(R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})"));
}

TEST(UpdaterFetch, RefusesAnythingButHttpsUnlessAutomationServesFromLoopback) {
  const struct {
    const char* url;
    UpdateTransport transport;
    bool refused;
  } rows[] = {
      {"http://127.0.0.1:1/latest.json", UpdateTransport::HttpsOnly, true},
      {"http://localhost:1/latest.json", UpdateTransport::LoopbackHttpToo, true},
      {"http://127.0.0.1.example.com/latest.json", UpdateTransport::LoopbackHttpToo, true},
      {"http://10.0.0.1:1/latest.json", UpdateTransport::LoopbackHttpToo, true},
      {"http://127.0.0.1:1/latest.json", UpdateTransport::LoopbackHttpToo, false},
  };
  for (const auto& row : rows) {
    auto fetched = fetch_update(row.url, 1024, row.transport);
    ASSERT_FALSE(fetched) << row.url;  // nothing listens on port 1
    // Every fetch here fails, so the error text decides: a refused row must give exactly the
    // policy message, and the permitted one must fail with something else.
    EXPECT_EQ(fetched.error() == "updates are fetched over https only: " + std::string(row.url), row.refused)
        << row.url;
  }
}

}  // namespace
}  // namespace marplune::desktop
