/*
 * Builds archives from name and byte pairs with libarchive's writer, either in a file or in a
 * string. Both public functions pass the shared template a callback that opens the destination,
 * which the template calls once the format is set. It then writes the members in the order given,
 * as regular files.
 */
#include "helpers/archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace zelta::testing {

namespace {

// Returning the full size tells libarchive that the whole block was taken.
la_ssize_t Append(struct archive*, void* data, const void* buffer, size_t size) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), size);
  return static_cast<la_ssize_t>(size);
}

// Writes the members to an archive that `open`(archive) has opened.
template <typename Open>
void Write(const std::string& format, const ArchiveMembers& members, Open open) {
  struct archive* out = archive_write_new();
  if (archive_write_set_format_by_name(out, format.c_str()) != ARCHIVE_OK ||
      open(out) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(out));
  }
  for (const auto& [name, bytes] : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    // The size must be set before the header is written, since formats such as ustar record it
    // ahead of the data.
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(out, entry);
    archive_write_data(out, bytes.data(), bytes.size());
    archive_entry_free(entry);
  }
  // Closing writes out what is still buffered and the end of the archive, so the destination is
  // complete only from here on.
  archive_write_close(out);
  archive_write_free(out);
}

}  // namespace

void WriteArchive(const std::string& path, const std::string& format,
                  const ArchiveMembers& members) {
  Write(format, members,
        [&](struct archive* out) { return archive_write_open_filename(out, path.c_str()); });
}

std::string ArchiveBytes(const std::string& format, const ArchiveMembers& members) {
  std::string bytes;
  Write(format, members, [&](struct archive* out) {
    // Written as it comes, not padded out to whole blocks as a tape would want.
    archive_write_set_bytes_in_last_block(out, 1);
    return archive_write_open2(out, &bytes, nullptr, Append, nullptr, nullptr);
  });
  return bytes;
}

}  // namespace zelta::testing
