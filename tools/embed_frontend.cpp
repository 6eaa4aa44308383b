// Build-time generator: turns the Vite output folder and the application configuration into one
// C++ source that the program compiles in (the asset table with Brotli bytes, the page digests, the
// configuration text and the 16x16 window icon). It refuses a front end the program could not
// serve: no index.html, two paths that differ only in case, or an index.html that names a file the
// table lacks. Nothing of the Vite output (names, hashes, count) is known in advance.
//
// usage: embed_frontend <dist folder> <application configuration> <output .cpp>

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kIconSide = 16;

struct Failure {
  std::string message;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path.string()};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string mime_type_of(const fs::path& path) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html"},          {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},            {".svg", "image/svg+xml"},    {".webp", "image/webp"},
      {".png", "image/png"},           {".ico", "image/x-icon"},     {".json", "application/json"},
      {".woff2", "font/woff2"},        {".woff", "font/woff"},       {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},   {".txt", "text/plain"},       {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},         {".gif", "image/gif"},
  };
  auto found = kTypes.find(lower(path.extension().string()));
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw Failure{"Brotli compression failed"};
  }
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

// The CSP hash sources of a page's inline scripts (scripts without a src attribute).
std::vector<std::string> inline_script_digests(const std::string& html) {
  static const std::regex kScript(R"(<script([^>]*)>([\s\S]*?)</script>)", std::regex::icase);
  static const std::regex kSrc(R"(\bsrc\s*=)", std::regex::icase);
  std::vector<std::string> digests;
  for (std::sregex_iterator it(html.begin(), html.end(), kScript), end; it != end; ++it) {
    if (std::regex_search((*it)[1].str(), kSrc) || (*it)[2].length() == 0) continue;
    digests.push_back(sha256_source((*it)[2].str()));
  }
  return digests;
}

// Every src and href of the page shell must name a file of the table.
void check_page_references(const std::string& html, const std::set<std::string>& paths) {
  static const std::regex kReference(R"(\b(?:src|href)\s*=\s*["']([^"']*)["'])", std::regex::icase);
  for (std::sregex_iterator it(html.begin(), html.end(), kReference), end; it != end; ++it) {
    std::string target = (*it)[1].str();
    if (target.starts_with("data:") || target.starts_with("#")) continue;
    target = target.substr(0, target.find_first_of("?#"));
    if (target.starts_with("./")) target = target.substr(1);
    if (!target.starts_with("/")) target = "/" + target;
    if (!paths.contains(target)) throw Failure{"index.html refers to " + (*it)[1].str() + ", which the build output lacks"};
  }
}

std::string icon_rgba(const fs::path& svg) {
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file_at_scale(svg.c_str(), kIconSide, kIconSide, FALSE, &error);
  if (!loaded) {
    std::string reason = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw Failure{"cannot render " + svg.string() + ": " + reason};
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_get_has_alpha(loaded) ? loaded : gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  std::string rgba;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int row = 0; row < kIconSide; ++row) {
    rgba.append(reinterpret_cast<const char*>(pixels + row * stride), kIconSide * 4);
  }
  if (pixbuf != loaded) g_object_unref(pixbuf);
  g_object_unref(loaded);
  return rgba;
}

std::string cpp_string(const std::string& text) {
  return nlohmann::json(text).dump();  // a JSON string is a valid C++ literal for this text
}

void write_bytes(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(16) const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n ";
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

void generate(const fs::path& dist, const fs::path& configuration, const fs::path& output) {
  if (sodium_init() < 0) throw Failure{"libsodium failed to initialise"};
  if (!fs::is_regular_file(dist / "index.html")) throw Failure{dist.string() + " holds no index.html"};

  std::map<std::string, fs::path> files;  // sorted, so the output does not depend on directory order
  std::map<std::string, std::string> by_folded_case;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "/" + fs::relative(entry.path(), dist).generic_string();
    auto [clash, fresh] = by_folded_case.emplace(lower(path), path);
    if (!fresh) throw Failure{"paths differ only in case: " + clash->second + " and " + path};
    files.emplace(path, entry.path());
  }
  std::set<std::string> paths;
  for (const auto& [path, _] : files) paths.insert(path);
  check_page_references(read_file(dist / "index.html"), paths);

  const std::string configuration_text = read_file(configuration);
  if (!nlohmann::json::accept(configuration_text)) throw Failure{configuration.string() + " is not valid JSON"};
  if (!files.contains("/favicon.svg")) throw Failure{"the build output lacks /favicon.svg"};

  std::ostringstream out;
  out << "// Generated by tools/embed_frontend from the front end's build output. Do not edit.\n"
         "#include \"desktop/embedded_assets.hpp\"\n\n"
         "namespace marplune::desktop {\nnamespace {\n\n";
  std::map<std::string, std::vector<std::string>> page_digests;
  int index = 0;
  for (const auto& [path, source] : files) {
    const std::string bytes = read_file(source);
    if (path.ends_with(".html")) page_digests[path] = inline_script_digests(bytes);
    write_bytes(out, "asset_" + std::to_string(index++), brotli(bytes));
  }
  out << "\nconst EmbeddedAsset kFiles[] = {\n";
  index = 0;
  for (const auto& [path, source] : files) {
    out << "  {" << cpp_string(path) << ", " << cpp_string(mime_type_of(source)) << ", asset_" << index++ << "},\n";
  }
  out << "};\n\n";
  write_bytes(out, "kIcon", icon_rgba(files.at("/favicon.svg")));
  out << "\nconst char kConfiguration[] = " << cpp_string(configuration_text) << ";\n\n}  // namespace\n\n";

  out << "EmbeddedAssets embedded_frontend_assets() {\n  EmbeddedAssets assets;\n  assets.files = kFiles;\n";
  for (const auto& [page, digests] : page_digests) {
    out << "  assets.page_digests[" << cpp_string(page) << "] = {";
    for (const auto& digest : digests) out << cpp_string(digest) << ", ";
    out << "};\n";
  }
  out << "  return assets;\n}\n\n"
         "std::string_view embedded_app_configuration() { return kConfiguration; }\n\n"
         "std::span<const std::uint8_t, kWindowIconBytes> embedded_window_icon() {\n"
         "  return std::span<const std::uint8_t, kWindowIconBytes>(kIcon, kWindowIconBytes);\n}\n\n"
         "}  // namespace marplune::desktop\n";

  // Written only when changed, so an unchanged front end does not rebuild the program.
  const std::string text = out.str();
  if (fs::exists(output) && read_file(output) == text) return;
  const fs::path temporary = output.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) throw Failure{"cannot write " + temporary.string()};
  }
  fs::rename(temporary, output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_frontend <dist folder> <application configuration> <output .cpp>\n";
    return 2;
  }
  try {
    generate(argv[1], argv[2], argv[3]);
    return 0;
  } catch (const Failure& failure) {
    std::cerr << "embed_frontend: " << failure.message << '\n';
  } catch (const std::exception& error) {
    std::cerr << "embed_frontend: " << error.what() << '\n';
  }
  return 1;
}
