/*
 * Edits a file that other programs may write at the same time, without locking it. edit_file reads
 * the text together with an identity and a hash, lets the callback change the text in memory, and
 * replaces the file only if is_still finds the same state on disk. Otherwise it starts over from
 * freshly read text, for at most kFileEditAttempts rounds. The callback can therefore run several
 * times and must derive its change from the text it is given each time.
 */
#include "common/file_edit.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "common/json.hpp"
#include "common/owned_file_read.hpp"
#include "common/unique_fd.hpp"

namespace marplune {
namespace {

// FNV-1a: the bytes read are compared with the file's later bytes without keeping a copy of them.
class ContentHash {
 public:
  // Pieces added one after another hash like the whole, so hash_of_file's chunks can be compared
  // with read_state's single add. The cast keeps bytes from 0x80 up from being sign-extended.
  void add(std::string_view bytes) {
    for (const char c : bytes) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * kPrime;
  }
  std::uint64_t value() const { return hash_; }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3;
  std::uint64_t hash_ = 0xcbf29ce484222325;
};

struct ReadState {
  std::optional<std::string> text;
  std::optional<FileIdentity> identity;  // nullopt: there was no file
  std::uint64_t hash = 0;
};

Result<ReadState> read_state(const std::filesystem::path& path, std::size_t max_bytes, bool require_utf8) {
  auto read = read_owned_file_and_identity(path, max_bytes);
  if (!read) {
    // An error of another kind carries an empty io_error(), which does not match here, so it is
    // passed on.
    if (read.error().io_error() == std::errc::no_such_file_or_directory) return ReadState{};
    return fail(read.error());
  }
  if (require_utf8 && !is_valid_utf8(read->text)) return fail(AppError::io(invalid_utf8_error()));
  ContentHash hash;
  // Hashed before the text is moved out and edited, so the hash stands for the bytes on disk.
  hash.add(read->text);
  return ReadState{.text = std::move(read->text), .identity = read->identity, .hash = hash.value()};
}

Result<std::uint64_t> hash_of_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail(AppError::io_from_errno());
  ContentHash hash;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_from_errno());
    }
    if (got == 0) return hash.value();
    hash.add(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

// Whether the file is still the one read: the same file, unchanged as far as its identity shows,
// and the same bytes, which a write within one tick of the file clock needs.
Result<bool> is_still(const std::filesystem::path& path, const ReadState& read) {
  auto now = identity_of(path);
  if (!now) {
    // No file now counts as unchanged only if there was none at the read either.
    if (now.error().io_error() == std::errc::no_such_file_or_directory) return !read.identity.has_value();
    return fail(now.error());
  }
  // A file that has appeared since the read is a change. Comparing identities first also spares
  // reading the content when they already differ.
  if (!read.identity || *now != *read.identity) return false;
  auto hash = hash_of_file(path);
  if (!hash) return fail(hash.error());
  return *hash == read.hash;
}

}  // namespace

Result<void> edit_file(const std::filesystem::path& path, const FileEditRules& rules, const FileEdit& edit) {
  for (int attempt = 0; attempt < kFileEditAttempts; ++attempt) {
    auto read = read_state(path, rules.max_bytes, rules.require_utf8);
    if (!read) return fail(read.error());
    if (!read->identity && rules.only_existing) return {};
    auto changed = edit(read->text);
    if (!changed) return fail(changed.error());
    // Nothing is written when the callback reports no change or leaves no text; an existing file
    // is not deleted.
    if (!*changed || !read->text) return {};

    // Folders are made only after the callback wants a write, so an edit without changes leaves
    // none behind.
    if (rules.create_folder && path.has_parent_path()) {
      std::error_code error;
      std::filesystem::create_directories(path.parent_path(), error);
      if (error) return fail(AppError::io(error));
    }
    // Runs in each round that reaches the replacement, before is_still looks at the file.
    if (rules.before_replace) rules.before_replace();
    auto replaced = replace_file_atomically_if(path, *read->text, rules.mode, [&] { return is_still(path, *read); });
    if (!replaced) return fail(replaced.error());
    // False means the file no longer matched, so the next round reads it again.
    if (*replaced) return {};
  }
  return fail(AppError::config("Cannot edit " + lossy_utf8(path.string()) + ": another program changed it " +
                               std::to_string(kFileEditAttempts) +
                               " times while it was being edited; it is left as that program wrote it"));
}

}  // namespace marplune
