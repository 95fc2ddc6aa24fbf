/*
 * Loads libarchive at run time and binds the functions needed to read an archive to the object's
 * pointers. The constructor throws when no library loads or a function is missing, so an object
 * that exists has all its pointers set. They may be called only while it lives, because the
 * destructor closes the library.
 */
#include "host/archive_library.h"

#include <dlfcn.h>

#include <string>

#include "base/run_error.h"

namespace zelta {

namespace {

template <typename Function>
bool Find(void* handle, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

}  // namespace

ArchiveLibrary::ArchiveLibrary(std::string_view shown_name) {
  for (const char* name : {"libarchive.so.13", "libarchive.so"}) {
    // RTLD_NOW makes unresolved symbols fail here, not in the middle of a read; RTLD_LOCAL keeps
    // the library's symbols out of later lookups by others.
    handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) break;
  }
  if (handle_ == nullptr || !Bind()) {
    // The destructor does not run when the constructor throws, so the handle is closed here.
    if (handle_ != nullptr) dlclose(handle_);
    throw RunError::WithReason(
        kArchiveUnreadable,
        std::string(shown_name) + ": the archive cannot be read (libarchive is not installed).");
  }
}

ArchiveLibrary::~ArchiveLibrary() { dlclose(handle_); }

bool ArchiveLibrary::Bind() {
  return Find(handle_, read_new, "archive_read_new") &&
         Find(handle_, read_free, "archive_read_free") &&
         Find(handle_, support_filter_all, "archive_read_support_filter_all") &&
         Find(handle_, support_format_all, "archive_read_support_format_all") &&
         Find(handle_, set_callback_data, "archive_read_set_callback_data") &&
         Find(handle_, set_read_callback, "archive_read_set_read_callback") &&
         Find(handle_, set_seek_callback, "archive_read_set_seek_callback") &&
         Find(handle_, open, "archive_read_open1") &&
         Find(handle_, next_header, "archive_read_next_header") &&
         Find(handle_, data_block, "archive_read_data_block") &&
         Find(handle_, error_string, "archive_error_string") &&
         Find(handle_, entry_filetype, "archive_entry_filetype") &&
         Find(handle_, entry_pathname, "archive_entry_pathname");
}

}  // namespace zelta
