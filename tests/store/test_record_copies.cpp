// Whole-file operations: compacted copies written behind other files (and
// taken over by the slot), records repacked back to back, and no bytes of
// deleted content left readable in a file.
#include <algorithm>

#include "frame/fs_w.h"
#include "store_test_util.h"

namespace {

using namespace store_test;

struct RecordCopiesTest : StoreTest {
  // Opens an existing host file for the copy to be written behind.
  FsFile destination(const std::string& name) {
    // The path object is needed only for the open and is freed at once. The returned file is the
    // caller's to close, unless a copy hands it to the slot.
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    FsFile f = fs_open_file(p, FS_MODE_READ_WRITE);
    fsp_free(p);
    return f;
  }
  // Finds only an unbroken run of the needle's bytes, so a match means content stored verbatim. An
  // empty needle would match in any non-empty file.
  static bool contains(const Bytes& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
  }
};

TEST_F(RecordCopiesTest, CopyBehindARuntimeHoldsTheChangedRecordsAndLeavesTheSource) {
  ASSERT_EQ(open(1, "a.q5"), 0);
  const Bytes kept = compressible(3000, 1), changed = compressible(5000, 2), plain = noise(700, 3);
  ASSERT_EQ(put(rm_make_id(1, 2), 10, kept), 0);
  // Record 3 is committed with other, shorter content first, so the disk and the cache disagree
  // when the copy is made.
  ASSERT_EQ(put(rm_make_id(1, 3), 10, compressible(100, 9)), 0);
  ASSERT_EQ(put(rm_make_id(1, 4), 56, plain), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(put(rm_make_id(1, 3), 10, changed), 0);  // cached and changed, not committed
  // Taken after the uncommitted put, so the later comparison also shows that making the copy does
  // not write the pending change to the source.
  const Bytes source_on_disk = file_bytes("a.q5");

  // The packager marks the runtime with where its data begins.
  Bytes runtime(100000, 0x90);
  runtime[0] = 'M';
  runtime[1] = 'Z';
  put32(runtime, 32, 100000);
  write_file("run.exe", runtime);
  FsFile dest = destination("run.exe");
  ASSERT_EQ(rm_save_copy(1, &dest, RM_SIG_PACKAGED_PIECE, 0), 0);
  fs_close_file(dest);
  EXPECT_EQ(file_bytes("a.q5"), source_on_disk) << "the source on disk is unchanged";
  const Bytes out = file_bytes("run.exe");
  ASSERT_GT(out.size(), 100032u + 74u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 100000), runtime);
  EXPECT_EQ(get32(out, 100000), RM_SIG_PACKAGED_PIECE) << "the signature block at the runtime's end";
  EXPECT_EQ(get32(out, 100032 + 4), out.size()) << "the header at 32 bytes past it names the copy's end";
  // Only the raw 5000 bytes must be missing here; reading record 3 back through slot 2 below shows
  // that the content itself is in the copy.
  EXPECT_FALSE(contains(out, changed)) << "a packed type is stored packed";

  // The copy opens at its place behind the runtime with every record.
  ASSERT_EQ(rm_close_file(1), 0);
  ASSERT_EQ(open(2, "run.exe", 0, RM_SIG_PACKAGED_PIECE, ut_record_file_header, 0), 0);
  EXPECT_EQ(get(rm_make_id(2, 2)), kept);
  EXPECT_EQ(get(rm_make_id(2, 3)), changed);
  EXPECT_EQ(get(rm_make_id(2, 4)), plain);
  const RmFileHandle copy = rm_file_handle(2);
  EXPECT_EQ(ut_embedded_data_start(&copy), 100000u) << "the signature block sits where the runtime ends";
}

TEST_F(RecordCopiesTest, SwitchingToTheCopyMakesTheNextCommitWriteThere) {
  ASSERT_EQ(open(1, "a.q5"), 0);
  ASSERT_EQ(put(rm_make_id(1, 2), 10, compressible(2000, 1)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  const Bytes before = file_bytes("a.q5");
  // destination() opens an existing file, so an empty one is created first.
  write_file("b.q5", {});
  FsFile dest = destination("b.q5");
  // With 1 as the fourth argument the slot moves to the copy and takes over dest, which is why the
  // test does not close it as the previous one does.
  ASSERT_EQ(rm_save_copy(1, &dest, RM_SIG_PIECE, 1, "R:\\b.q5"), 0);
  // Record 5 is put only after the switch, so it can reach b.q5 only through the slot's next
  // commit.
  ASSERT_EQ(put(rm_make_id(1, 5), 10, compressible(900, 4)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  EXPECT_EQ(file_bytes("a.q5"), before);
  ASSERT_EQ(open(1, "b.q5"), 0);
  EXPECT_EQ(get(rm_make_id(1, 2)), compressible(2000, 1));
  EXPECT_EQ(get(rm_make_id(1, 5)), compressible(900, 4));
}

TEST_F(RecordCopiesTest, RepackedFileIsSmallerWithTheSameRecordsAndNoDeletedBytes) {
  ASSERT_EQ(open(1, "a.q5"), 0);
  std::vector<Bytes> contents;
  for (uint32_t n = 2; n < 22; ++n) {
    contents.push_back(n % 3 ? noise(1500 + n, n) : compressible(4000, static_cast<uint8_t>(n)));
    ASSERT_EQ(put(rm_make_id(1, n), 10, contents.back()), 0);
  }
  ASSERT_EQ(rm_commit(1, 0), 0);
  // Rebuilds record 4 as the loop made it: 4 % 3 is 1, so it was noise of 1504 bytes with seed 4.
  const Bytes secret = noise(1500 + 4, 4);
  for (uint32_t n = 4; n < 22; n += 4) ASSERT_EQ(rm_delete_record(rm_make_id(1, n)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  // Measured after the deletions are committed, so the smaller size expected later must come from
  // the repacking and not from the deletions.
  const size_t size_before = file_bytes("a.q5").size();
  EXPECT_FALSE(contains(file_bytes("a.q5"), secret)) << "a deleted record's place is cleared at commit";

  ASSERT_EQ(rm_repack_file(1), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  const Bytes after = file_bytes("a.q5");
  EXPECT_LT(after.size(), size_before);
  EXPECT_FALSE(contains(after, secret));
  ASSERT_EQ(open(1, "a.q5"), 0);
  for (uint32_t n = 2; n < 22; ++n) {
    bool ok = false;
    const Bytes got = get(rm_make_id(1, n), &ok);
    // Records 4, 8, 12, 16 and 20 were deleted. Their entries stay in contents, so record n is
    // still found at index n - 2.
    if (n % 4 == 0) {
      EXPECT_FALSE(ok) << n;
    } else {
      EXPECT_EQ(got, contents[n - 2]) << n;
    }
  }
}

TEST_F(RecordCopiesTest, RewrittenRecordLeavesNoStaleBytes) {
  ASSERT_EQ(open(1, "a.q5"), 0);
  const Bytes old = noise(3000, 7);
  ASSERT_EQ(put(rm_make_id(1, 2), 10, old), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(put(rm_make_id(1, 2), 10, noise(3000, 8)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(put(rm_make_id(1, 2), 10, compressible(3000, 1)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  const Bytes file = file_bytes("a.q5");
  const Bytes second = noise(3000, 8);
  // A 64-byte piece from inside the record is sought, not all 3000 bytes, so a remnant is caught
  // even where newer data has overwritten the rest of the old place.
  EXPECT_FALSE(contains(file, Bytes(old.begin() + 100, old.begin() + 164)));
  EXPECT_FALSE(contains(file, Bytes(second.begin() + 100, second.begin() + 164)));
}

TEST_F(RecordCopiesTest, PreparingAPackageMarksTheSlot) {
  ASSERT_EQ(open(1, "a.q5"), 0);
  ASSERT_EQ(rm_prepare_package(1, 1, 40), 0);
  EXPECT_TRUE(rm_slot_flags(1) & RM_SLOT_PACKAGING);
  EXPECT_TRUE(rm_slot_flags(1) & RM_SLOT_PACKAGED_OUTPUT);
  // Slot 9 was never opened in this test, and the call must report that as a bad argument.
  EXPECT_EQ(rm_prepare_package(9, 0, 1), RM_ERR_BAD_ARGUMENT);
}

}  // namespace
