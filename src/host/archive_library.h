// The archive library, loaded by name when an archive is read; its functions are bound one by one.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string_view>

namespace zelta {

// The archive library, loaded only while an archive is read: a run without one never pays for
// its start or its memory.
class ArchiveLibrary {
 public:
  // 66 (kArchiveUnreadable), with a reason that begins with `shown_name`, when the library cannot
  // be loaded.
  explicit ArchiveLibrary(std::string_view shown_name);
  ~ArchiveLibrary();
  ArchiveLibrary(const ArchiveLibrary&) = delete;
  ArchiveLibrary& operator=(const ArchiveLibrary&) = delete;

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
  bool Bind();

  void* handle_ = nullptr;
};

}  // namespace zelta
