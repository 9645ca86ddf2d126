// The media export's job and its entry list (see expjob.h).
#include "engine/expjob.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/export.h"

namespace {

// Keeps a growing array of entries in the job: blocks come zeroed and grow in steps of
// EXP_ENTRY_STEP, and the job owns both the block and the paths in it. exp_job_init must come
// first, then exp_reset_entries for each new list and exp_free_entries at the end.
ExportEntry* new_block(int32_t count) {
  return new (std::nothrow) ExportEntry[static_cast<size_t>(count)]();
}

void free_all(ExportJob* job) {
  for (int32_t i = 0; i < job->count && job->entries; ++i) fsp_free(job->entries[i].path);
  delete[] job->entries;
  job->entries = nullptr;
  job->capacity = 0;
  job->count = 0;
}

}  // namespace

void exp_job_init(ExportJob* job, uint32_t root) {
  // Overwrites the entry pointer without freeing it, so a job that still holds entries must be
  // freed first.
  std::memset(job, 0, sizeof *job);
  ex_export_get_folder(job->folder, EXP_FOLDER_SIZE);
  const int32_t start[EXP_WORDS] = {0, 0, 1, 0, 0, 100, -1, 0, static_cast<int32_t>(root), 0};
  std::memcpy(job->words, start, sizeof start);
}

void exp_reset_entries(ExportJob* job) {
  free_all(job);
  if (job->words[EXP_W_LINK]) {
    job->entries = new_block(EXP_ENTRY_STEP);
    // If no block could be had, capacity stays 0 and exp_add_entry tries again.
    if (job->entries) job->capacity = EXP_ENTRY_STEP;
  }
}

void exp_free_entries(ExportJob* job) {
  free_all(job);
}

int exp_add_entry(ExportJob* job, FilePath* path, const void* data, int has_rect, const win::RECT* rect) {
  if (job->count >= job->capacity) {
    ExportEntry* grown = new_block(job->capacity + EXP_ENTRY_STEP);
    if (!grown) return 0;
    if (job->entries) std::copy(job->entries, job->entries + job->count, grown);
    // The paths now belong to the copies, so only the old block goes; pointers into it become
    // invalid.
    delete[] job->entries;
    job->entries = grown;
    job->capacity += EXP_ENTRY_STEP;
  }
  ExportEntry& e = job->entries[job->count];
  e.path = path;
  if (data) std::memcpy(e.data, data, EXP_ITEM_DATA_SIZE);
  e.has_rect = has_rect;
  if (has_rect && rect) e.rect = *rect;
  ++job->count;
  return 1;
}

FilePath* exp_entry_path(const ExportJob* job, int index) {
  // Checked against capacity, not count: unused places are zeroed and give a null path.
  if (index < 0 || index >= job->capacity || !job->entries) return nullptr;
  return job->entries[index].path;
}

uint8_t* exp_entry_data(ExportJob* job, int index) {
  if (index < 0 || index >= job->capacity || !job->entries) return nullptr;
  return job->entries[index].data;
}

const win::RECT* exp_entry_rect(const ExportJob* job, int index) {
  if (index < 0 || index >= job->capacity || !job->entries) return nullptr;
  return job->entries[index].has_rect ? &job->entries[index].rect : nullptr;
}
