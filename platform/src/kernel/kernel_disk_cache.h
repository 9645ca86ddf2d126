// The simulated disk cache behind the power-cut hook: which writes, lengths
// and folder changes were not yet flushed when the power went, and what a
// survival policy leaves of them on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace win::disk_cache {

// True while a policy that loses unflushed changes is armed; the note_
// calls do nothing otherwise.
bool tracking();
void start(int policy, uint32_t seed);
// Forgets every unflushed change and leaves the disk as it is.
void stop();

// Called before the change is made, with the descriptor that makes it.
void note_write(int fd, uint64_t offset, const void* data, size_t count);
void note_length(int fd, uint64_t length);
// The file at `host` is about to be cut to nothing by an open.
void note_truncate_at_open(const std::string& host);
void note_file_flushed(int fd);
// Folder changes: lost at the cut unless the folder was flushed after them.
void note_created(const std::string& host);
void note_rename(const std::string& from, const std::string& to);
void note_unlink(const std::string& host);
void note_folder_flushed(const std::string& host_folder);
// The last folder change noted did not happen after all.
void drop_last_folder_change();

// The power goes: every tracked file and folder gets what the policy lets
// survive of its unflushed changes. Tracking ends.
void lose_power();

}  // namespace win::disk_cache
