// Test hooks of the kernel services: injected memory shortage, write faults,
// a hand-driven clock, folder and drive settings and the code page.
#pragma once

#include <cstdint>
#include <string>

#include "win/kernel.h"

namespace win::test {

// Memory. From now on the available memory is `bytes` less what blocks
// allocated from now on take; a request that does not fit fails. GlobalMemoryStatus
// reports the same amount.
WINAPI_EXPORT void set_available_memory(uint64_t bytes);
WINAPI_EXPORT void clear_available_memory();  // back to the host's figures
// The next n block allocations (GlobalAlloc, and GlobalReAlloc that needs more
// room) fail with ERROR_NOT_ENOUGH_MEMORY.
WINAPI_EXPORT void fail_next_allocations(int n);
// Live blocks in the table (for leak checks in tests).
WINAPI_EXPORT size_t live_block_count();
// Serial ports whose open state is kept (one per open port handle).
WINAPI_EXPORT size_t comm_port_records();
// A pseudo-terminal of the caller's own whose far end the layer holds and
// never writes to or reads: the path of its terminal end, a port with
// nothing behind it that ever answers ("" when the host makes none). Unlike
// the shared multiplexer device, it is locked by no other process. The far
// ends are held until close_silent_terminals.
WINAPI_EXPORT std::string open_silent_terminal();
WINAPI_EXPORT void close_silent_terminals();

// Writes. The n-th WriteFile or FlushFileBuffers from now (1 is the next
// one) fails with ERROR_WRITE_FAULT and writes nothing.
WINAPI_EXPORT void fail_nth_write(int n);
// What a power cut leaves of the writes and length changes made since each
// file's last flush: all of them, none, only the newest one made anywhere,
// or a subset chosen by the seed (the disk cache wrote them in an order of
// its own). Under every policy but kKeepAll, a file created, renamed or
// deleted is as it was unless its folder was flushed afterwards.
enum class PowerCutPolicy { kKeepAll, kDropAll, kKeepNewest, kReorder };
// Power cut: the n-th write (or flush) from now is where the power goes.
// The policy decides what survives of the unflushed changes made before it;
// a write that the cut strikes puts only its first `bytes_kept` bytes into
// the file and fails with ERROR_WRITE_FAULT. From then on every change to
// the disk (writes, flushes, lengths, creating, moving, deleting, folders,
// attributes, times) fails with ERROR_WRITE_FAULT until clear_write_faults.
WINAPI_EXPORT void power_cut_at_write(int n, uint32_t bytes_kept,
                                      PowerCutPolicy policy = PowerCutPolicy::kKeepAll, uint32_t seed = 0);
// The same, counting every change to the disk from now: writes, flushes and
// lengths, and files and folders made, moved or deleted (and their
// attributes and times). The n-th change is where the power goes, before it
// is made. Under kKeepAll this is the program killed there: whatever it did
// before stays.
WINAPI_EXPORT void power_cut_at_change(int n, PowerCutPolicy policy = PowerCutPolicy::kKeepAll,
                                       uint32_t seed = 0);
// The power goes now, before any further write: what survives is what the
// armed policy keeps (everything under kKeepAll, or when nothing is armed).
WINAPI_EXPORT void cut_power_now();
WINAPI_EXPORT void clear_write_faults();
WINAPI_EXPORT bool power_is_cut();
// Flushes. The n-th FlushFileBuffers from now, of a file or of a folder,
// fails with ERROR_WRITE_FAULT and flushes nothing. Flushes are counted
// apart, and whatever else is armed stays armed: a power cut after the
// failed flush loses what the policy drops of the changes it left unflushed.
WINAPI_EXPORT void fail_nth_flush(int n);
// Which of the writes and flushes counted since the last power_cut_at_write
// or fail_nth_write was the flush that fail_nth_flush failed (0 while it has
// not): a power cut armed at that number plus k strikes the k-th write or
// flush after it.
WINAPI_EXPORT int failed_flush_number();

// Opens. The next n CreateFileA calls fail with `error` before they look at
// the disk (ERROR_TOO_MANY_OPEN_FILES: the process is out of handles); 0
// ends it.
WINAPI_EXPORT void fail_next_opens(int n, DWORD error);
// The nth CreateFileA call from now fails so, and the count-1 after it
// (0 ends it).
WINAPI_EXPORT void fail_nth_open(int n, DWORD error, int count = 1);

// Makes a FIFO at a host path (mode 0600), for tests of names that are no
// regular files; false when it cannot be made.
WINAPI_EXPORT bool make_host_fifo(const char* host_path);

// Clock. set_tick switches to a hand-driven clock showing `ms`; advance_tick
// moves it on (switching to it first when needed); use_real_clock goes back.
WINAPI_EXPORT void set_tick(DWORD ms);
WINAPI_EXPORT void advance_tick(DWORD ms);
WINAPI_EXPORT void use_real_clock();

// How many times the case-insensitive name lookup has read a folder's
// listing from the disk (kept listings are brought up to date without it).
WINAPI_EXPORT long folder_reads();
// Runs `child` in a copy of this process made by fork and waits for it:
// whether the copy's answer was true (false also when no copy could be made,
// or when it had not answered after 10 seconds and was stopped).
WINAPI_EXPORT bool in_forked_copy(bool (*child)());
// Takes the lock of the kept folder listings, calls `held`, and lets the
// lock go `milliseconds` later (as a thread busy looking up names would).
WINAPI_EXPORT void hold_folder_listings(unsigned milliseconds, void (*held)());
// Swaps two host names in one step, as some programs do: true when done.
WINAPI_EXPORT bool swap_host_names(const char* a, const char* b);

// Folders and drives. The Windows folder becomes `host_folder` (the system
// folder its "system" subfolder); null goes back to the default.
WINAPI_EXPORT void set_windows_folder(const char* host_folder);
// Maps a drive letter to a host folder (null unmaps it); reset_drives goes
// back to the environment's settings.
WINAPI_EXPORT void map_drive(char letter, const char* host_folder);
WINAPI_EXPORT void set_unc_root(const char* host_folder);  // null: none
WINAPI_EXPORT void reset_drives();
// The type GetDriveTypeA reports for a letter (DRIVE_UNKNOWN restores the
// default).
WINAPI_EXPORT void set_drive_type(char letter, UINT type);

// The program's own file name as GetModuleFileNameA(NULL) reports it, as a
// host path (null goes back to the real one), so that tests can keep files
// "beside the program" in a folder of their own.
WINAPI_EXPORT void set_program_path(const char* host_path);

// Code page: 1252, or 932 for the double-byte model.
WINAPI_EXPORT void set_code_page(UINT code_page);

}  // namespace win::test
