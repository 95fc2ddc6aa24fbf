/*
 * Unpacks one regular file from an archive and writes its bytes to an output handle the caller has
 * already opened. libarchive is loaded at run time and pulls the archive's bytes through two
 * callbacks, which share a Source that holds the position, the buffer and a kept exception. The
 * archive is read twice: the first pass collects member names and settles on an index, the second
 * walks to that index and copies the data. Both passes use the same Source, so they must run one
 * after the other, never at the same time.
 */
#include "support/archive_member.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "support/paths.h"
#include "support/text.h"

namespace zelta {

namespace {

constexpr size_t kBlock = 64 * 1024;

// The archive's bytes as the library asks for them. A failure of the file system cannot pass
// through the library's C code: it is kept and raised again once the library has returned.
struct Source {
  // The length is taken once, here; Seek measures from it and refuses to pass it.
  Source(GuardedFileSystem& file_system, int archive)
      : fs(file_system), handle(archive), length(file_system.Length(archive)) {}

  GuardedFileSystem& fs;
  int handle;
  int64_t length;
  // Where the next read starts; ReadBlock and Seek both move it.
  int64_t offset = 0;
  // The library gets a pointer into this buffer, not a copy, so the bytes must stay in place until
  // it asks for the next block.
  std::array<char, kBlock> block{};
  std::exception_ptr failure;
};

la_ssize_t ReadBlock(struct archive*, void* data, const void** buffer) {
  Source& source = *static_cast<Source*>(data);
  try {
    size_t got = source.fs.Read(source.handle, source.offset, source.block.data(), kBlock);
    source.offset += static_cast<int64_t>(got);
    *buffer = source.block.data();
    // Zero bytes tell the library that the archive has ended.
    return static_cast<la_ssize_t>(got);
  } catch (...) {
    source.failure = std::current_exception();
    return ARCHIVE_FATAL;
  }
}

la_int64_t Seek(struct archive*, void* data, la_int64_t offset, int whence) {
  Source& source = *static_cast<Source*>(data);
  // With length 1000 and offset 600, SEEK_CUR and -100 give 500, while SEEK_END and -22 give 978.
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source.offset : source.length;
  // The length itself is allowed as a target, and the next read there meets the end. A refused
  // seek leaves the offset as it was.
  if (base + offset < 0 || base + offset > source.length) return ARCHIVE_FATAL;
  source.offset = base + offset;
  return source.offset;
}

// The archive library, loaded only while an archive is read: a run without one never pays for
// its start or its memory.
class ArchiveLibrary {
 public:
  explicit ArchiveLibrary(std::string_view shown_name) {
    for (const char* name : {"libarchive.so.13", "libarchive.so"}) {
      handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (handle_ != nullptr) break;
    }
    if (handle_ == nullptr || !Bind()) {
      // The destructor does not run when a constructor throws, so a library that loaded but lacks
      // a function is closed here.
      if (handle_ != nullptr) dlclose(handle_);
      throw RunError::WithReason(
          kArchiveUnreadable,
          std::string(shown_name) + ": the archive cannot be read (libarchive is not installed).");
    }
  }
  ~ArchiveLibrary() { dlclose(handle_); }
  ArchiveLibrary(const ArchiveLibrary&) = delete;
  ArchiveLibrary& operator=(const ArchiveLibrary&) = delete;

  // The types come from the header through decltype, which does not evaluate the names, so these
  // pointers create no link-time need for the library. They are valid only while this object
  // lives.
  decltype(&archive_read_new) read_new = nullptr;
  decltype(&archive_read_free) read_free = nullptr;
  decltype(&archive_read_support_filter_all) support_filter_all = nullptr;
  decltype(&archive_read_support_format_all) support_format_all = nullptr;
  decltype(&archive_read_set_callback_data) set_callback_data = nullptr;
  decltype(&archive_read_set_read_callback) set_read_callback = nullptr;
  decltype(&archive_read_set_seek_callback) set_seek_callback = nullptr;
  decltype(&archive_read_open1) open = nullptr;
  decltype(&archive_read_next_header) next_header = nullptr;
  decltype(&archive_read_data_block) data_block = nullptr;
  decltype(&archive_error_string) error_string = nullptr;
  decltype(&archive_entry_filetype) entry_filetype = nullptr;
  decltype(&archive_entry_pathname) entry_pathname = nullptr;

 private:
  template <typename Function>
  bool Find(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(handle_, name));
    return function != nullptr;
  }

  bool Bind() {
    return Find(read_new, "archive_read_new") && Find(read_free, "archive_read_free") &&
           Find(support_filter_all, "archive_read_support_filter_all") &&
           Find(support_format_all, "archive_read_support_format_all") &&
           Find(set_callback_data, "archive_read_set_callback_data") &&
           Find(set_read_callback, "archive_read_set_read_callback") &&
           Find(set_seek_callback, "archive_read_set_seek_callback") &&
           Find(open, "archive_read_open1") && Find(next_header, "archive_read_next_header") &&
           Find(data_block, "archive_read_data_block") &&
           Find(error_string, "archive_error_string") &&
           Find(entry_filetype, "archive_entry_filetype") &&
           Find(entry_pathname, "archive_entry_pathname");
  }

  void* handle_ = nullptr;
};

using ArchivePointer = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// One reading of the archive from its start; a member is chosen by looking through it once and
// read in a second reading.
class ArchiveReading {
 public:
  // If opening fails, archive_ is already built, so its deleter still frees the library's object.
  ArchiveReading(const ArchiveLibrary& library, Source& source, std::string_view shown_name)
      : library_(library),
        source_(source),
        shown_name_(shown_name),
        archive_(library.read_new(), library.read_free) {
    if (!archive_) throw RunError(kOutOfMemory);
    // The previous reading left the shared offset wherever it stopped.
    source_.offset = 0;
    library_.support_filter_all(archive_.get());
    library_.support_format_all(archive_.get());
    library_.set_callback_data(archive_.get(), &source_);
    library_.set_read_callback(archive_.get(), ReadBlock);
    library_.set_seek_callback(archive_.get(), Seek);
    Check(library_.open(archive_.get()));
  }

  // The next regular file of the archive, by the last component of its name; none at the end.
  std::optional<std::string> NextMember() {
    for (;;) {
      struct archive_entry* entry = nullptr;
      // Asking for the next header passes over whatever is unread of the current member, so names
      // can be listed without copying data.
      int status = library_.next_header(archive_.get(), &entry);
      if (status == ARCHIVE_EOF) return std::nullopt;
      Check(status);
      // Directories and symbolic links get no index. Both readings skip them here, which keeps
      // their counting equal.
      if (library_.entry_filetype(entry) != AE_IFREG) continue;
      const char* name = library_.entry_pathname(entry);
      return LastComponent(name == nullptr ? "" : name);
    }
  }

  // Needs a NextMember call that returned a name first: it copies the member whose header was read
  // last.
  void CopyMemberTo(int out) {
    for (;;) {
      const void* data = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int status = library_.data_block(archive_.get(), &data, &size, &offset);
      if (status == ARCHIVE_EOF) return;
      Check(status);
      if (source_.fs.Write(out, static_cast<const char*>(data), size) < size) {
        throw RunError(kDiskFull);
      }
    }
  }

 private:
  // Warnings (an unknown extension field, say) still give the member's bytes.
  void Check(int status) {
    // The library's codes fall with severity: ARCHIVE_WARN is -20, ARCHIVE_FAILED -25 and
    // ARCHIVE_FATAL -30, so the last two go on to the throw. Callers deal with ARCHIVE_EOF before
    // coming here.
    if (status >= ARCHIVE_WARN) return;
    // The file system's own error goes first, since the library only knows that its callback
    // failed.
    if (source_.failure) std::rethrow_exception(source_.failure);
    const char* why = library_.error_string(archive_.get());
    throw RunError::WithReason(kArchiveUnreadable,
                               std::string(shown_name_) + ": the archive cannot be read (" +
                                   (why == nullptr ? "unknown format" : why) + ").");
  }

  // Must outlive this object, because archive_ is freed through a function inside the loaded
  // library.
  const ArchiveLibrary& library_;
  Source& source_;
  std::string_view shown_name_;
  ArchivePointer archive_;
};

// The index of the member to unpack, in archive order: the only one, else the one named `wanted`.
size_t ChooseMember(const ArchiveLibrary& library, Source& source, std::string_view shown_name,
                    std::string_view wanted) {
  ArchiveReading reading(library, source, shown_name);
  std::vector<std::string> members;
  while (std::optional<std::string> member = reading.NextMember()) members.push_back(*member);
  // A lone member is taken whatever its name; `wanted` counts only when there are several.
  if (members.size() == 1) return 0;
  for (size_t i = 0; i < members.size(); ++i) {
    // Case is ignored and directories are already stripped, so of "a/LIST.TXT" and "b/list.txt"
    // the first in the archive wins.
    if (UpperCase(members[i]) == UpperCase(wanted)) return i;
  }
  // An archive without regular files ends here too, reported as having 0 members.
  throw RunError::WithReason(kArchiveUnreadable, std::string(shown_name) + ": no member " +
                                                     std::string(wanted) + " among its " +
                                                     std::to_string(members.size()) + " members.");
}

void CopyMember(const ArchiveLibrary& library, Source& source, std::string_view shown_name,
                size_t index, int out) {
  ArchiveReading reading(library, source, shown_name);
  // For index 2 the loop passes members 0 and 1, and the call after it stops at member 2.
  for (size_t i = 0; i < index; ++i) reading.NextMember();
  reading.NextMember();
  reading.CopyMemberTo(out);
}

}  // namespace

// `out` is left open for the caller. Blocks are written as they are unpacked, so after an error it
// may already hold the first part of the member.
void UnpackMember(GuardedFileSystem& fs, const std::string& archive, std::string_view shown_name,
                  std::string_view wanted, int out) {
  fs.WithReader(archive, [&](int handle) {
    // Declared before everything that calls into it, so it is unloaded last.
    ArchiveLibrary library(shown_name);
    Source source(fs, handle);
    size_t index = ChooseMember(library, source, shown_name, wanted);
    CopyMember(library, source, shown_name, index, out);
  });
}

}  // namespace zelta
