#include "files/archive_member.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "base/paths.h"
#include "base/text.h"
#include "host/archive_library.h"
#include "host/system_error.h"

namespace zelta {

namespace {

constexpr size_t kBlock = 64 * 1024;

// The archive's bytes as the library asks for them. A failure of the file system cannot pass
// through the library's C code: it is kept and raised again once the library has returned.
struct Source {
  Source(GuardedFileSystem& file_system, int archive)
      : fs(file_system), handle(archive), length(file_system.Length(archive)) {}

  GuardedFileSystem& fs;
  int handle;
  int64_t length;
  int64_t offset = 0;
  std::array<char, kBlock> block{};
  std::exception_ptr failure;
};

la_ssize_t ReadBlock(struct archive*, void* data, const void** buffer) {
  Source& source = *static_cast<Source*>(data);
  try {
    size_t got = source.fs.Read(source.handle, source.offset, source.block.data(), kBlock);
    source.offset += static_cast<int64_t>(got);
    *buffer = source.block.data();
    return static_cast<la_ssize_t>(got);
  } catch (...) {
    source.failure = std::current_exception();
    return ARCHIVE_FATAL;
  }
}

la_int64_t Seek(struct archive*, void* data, la_int64_t offset, int whence) {
  Source& source = *static_cast<Source*>(data);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source.offset : source.length;
  if (base + offset < 0 || base + offset > source.length) return ARCHIVE_FATAL;
  source.offset = base + offset;
  return source.offset;
}

using ArchivePointer = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// One reading of the archive from its start.
class ArchiveReading {
 public:
  ArchiveReading(const ArchiveLibrary& library, Source& source, std::string_view shown_name)
      : library_(library),
        source_(source),
        shown_name_(shown_name),
        archive_(library.read_new(), library.read_free) {
    if (!archive_) throw RunError(kOutOfMemory);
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
      int status = library_.next_header(archive_.get(), &entry);
      if (status == ARCHIVE_EOF) return std::nullopt;
      Check(status);
      if (library_.entry_filetype(entry) != AE_IFREG) continue;
      const char* name = library_.entry_pathname(entry);
      return LastComponent(name == nullptr ? "" : name);
    }
  }

  // Hands the current member's bytes to `take` until it ends or `take` gives false.
  void ReadMember(const MemberBlocks& take) {
    for (;;) {
      const void* data = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int status = library_.data_block(archive_.get(), &data, &size, &offset);
      if (status == ARCHIVE_EOF) return;
      Check(status);
      if (!take(std::string_view(static_cast<const char*>(data), size))) return;
    }
  }

 private:
  // Warnings (an unknown extension field, say) still give the member's bytes.
  void Check(int status) {
    if (status >= ARCHIVE_WARN) return;
    if (source_.failure) std::rethrow_exception(source_.failure);
    const char* why = library_.error_string(archive_.get());
    throw RunError::WithReason(kArchiveUnreadable,
                               std::string(shown_name_) + ": the archive cannot be read (" +
                                   (why == nullptr ? "unknown format" : why) + ").");
  }

  const ArchiveLibrary& library_;
  Source& source_;
  std::string_view shown_name_;
  ArchivePointer archive_;
};

// `member` is named `wanted` in any case; a "?" in `wanted` stands for any one character, as an
// archived full list names only the last two digits of the list's day number.
bool NamedAs(std::string_view member, std::string_view wanted) {
  if (member.size() != wanted.size()) return false;
  Text upper_member = UpperCase(member);
  Text upper_wanted = UpperCase(wanted);
  for (size_t i = 0; i < upper_wanted.size(); ++i) {
    if (upper_wanted[i] != '?' && upper_wanted[i] != upper_member[i]) return false;
  }
  return true;
}

RunError NoSuchMember(std::string_view shown_name, std::string_view wanted, size_t members) {
  return RunError::WithReason(kArchiveUnreadable, std::string(shown_name) + ": no member " +
                                                      std::string(wanted) + " among its " +
                                                      std::to_string(members) + " members.");
}

}  // namespace

void ReadMember(GuardedFileSystem& fs, const std::string& archive, std::string_view shown_name,
                std::string_view wanted, const MemberBlocks& take) {
  fs.WithReader(
      archive,
      [&](int handle) {
        ArchiveLibrary library(shown_name);
        Source source(fs, handle);
        size_t members = 0;
        {
          ArchiveReading reading(library, source, shown_name);
          while (std::optional<std::string> member = reading.NextMember()) {
            ++members;
            if (NamedAs(*member, wanted)) return reading.ReadMember(take);
          }
        }
        if (members != 1) throw NoSuchMember(shown_name, wanted, members);
        // A lone member under another name is known to be the one only at the archive's end.
        ArchiveReading again(library, source, shown_name);
        again.NextMember();
        again.ReadMember(take);
      },
      OpenFor::kReadingRegularFile);
}

void UnpackMember(GuardedFileSystem& fs, const std::string& archive, std::string_view shown_name,
                  std::string_view wanted, int out) {
  ReadMember(fs, archive, shown_name, wanted, [&](std::string_view bytes) {
    if (fs.Write(out, bytes.data(), bytes.size()) < bytes.size()) throw PartWriteError();
    return true;
  });
}

std::string UnpackMemberHead(GuardedFileSystem& fs, const std::string& archive,
                             std::string_view shown_name, std::string_view wanted, size_t limit) {
  std::string head;
  ReadMember(fs, archive, shown_name, wanted, [&](std::string_view bytes) {
    head.append(bytes.substr(0, limit - head.size()));
    return head.size() < limit;
  });
  return head;
}

bool LooksLikeArchive(std::string_view first_bytes) {
  auto at = [&](size_t offset, std::string_view magic) {
    return first_bytes.size() >= offset + magic.size() &&
           first_bytes.substr(offset, magic.size()) == magic;
  };
  static constexpr std::string_view kSevenZip("7z\xBC\xAF\x27\x1C", 6);
  static constexpr std::string_view kXz(
      "\xFD"
      "7zXZ\0",
      6);
  return at(0, "PK\x03\x04") || at(0, "PK\x05\x06") || at(0, "Rar!\x1A\x07") || at(0, kSevenZip) ||
         at(0, "\x1F\x8B") || at(0, "BZh") || at(0, kXz) || at(0, "MSCF") || at(257, "ustar") ||
         (at(2, "-l") && first_bytes.size() >= 7 && first_bytes[6] == '-');
}

std::string_view UnreadArchiveKind(std::string_view first_bytes) {
  // An ARC header: the mark, a packing method of 1 to 11 and a member's name of up to 12
  // characters ended by a NUL.
  if (first_bytes.size() >= 15 && first_bytes[0] == '\x1A' && first_bytes[1] >= 1 &&
      first_bytes[1] <= 11 && first_bytes.substr(2, 13).find('\0') != std::string_view::npos) {
    return "ARC";
  }
  if (first_bytes.starts_with("\x60\xEA")) return "ARJ";
  return "";
}

std::vector<MemberHead> MemberHeads(GuardedFileSystem& fs, const std::string& archive,
                                    std::string_view shown_name, size_t limit) {
  return fs.WithReader(
      archive,
      [&](int handle) {
        ArchiveLibrary library(shown_name);
        Source source(fs, handle);
        ArchiveReading reading(library, source, shown_name);
        std::vector<MemberHead> members;
        while (std::optional<std::string> member = reading.NextMember()) {
          MemberHead& taken = members.emplace_back(MemberHead{std::move(*member), {}});
          reading.ReadMember([&](std::string_view bytes) {
            taken.head.append(bytes.substr(0, limit - taken.head.size()));
            return taken.head.size() < limit;
          });
        }
        return members;
      },
      OpenFor::kReadingRegularFile);
}

}  // namespace zelta
