#include "helpers/archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace zelta::testing {

void WriteArchive(const std::string& path, const std::string& format,
                  const ArchiveMembers& members) {
  struct archive* out = archive_write_new();
  if (archive_write_set_format_by_name(out, format.c_str()) != ARCHIVE_OK ||
      archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(out));
  }
  for (const auto& [name, bytes] : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(out, entry);
    archive_write_data(out, bytes.data(), bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
}

}  // namespace zelta::testing
