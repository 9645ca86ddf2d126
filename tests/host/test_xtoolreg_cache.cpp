// The registry cache file: a registry of every value type written and read
// back into a fresh host, hand-made files, and damaged ones.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_folder.h"

namespace fs = std::filesystem;
using test::FakeHost;
using test::FakeLibrary;

namespace {

// A file that cannot be opened gives an empty vector, so callers check the size before they rely
// on the contents.
std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A text picture of a registry: folders with a path, their files,
// components, registrations and every written key with its type and value
// bytes, in list order. Run-time keys other than the lists show as "RT".
std::string dump_dict(RegDictionary* d) {
  std::vector<std::string> items;
  for (uint32_t i = 0; i < d->count; ++i) {
    const RegEntry& e = d->entries[i];
    // Run-time entries are reduced to a bare marker because their values belong to one run.
    // Objects under such keys, which include the lists that dump walks itself, are left out
    // entirely.
    if (std::strncmp(e.key, "_rt_", 4) == 0) {
      if (e.type != REG_OBJECT) items.push_back("RT");
      continue;
    }
    std::string item = std::string(e.key) + ":" + std::to_string(e.type) + "=";
    if (e.type == REG_DICT) {
      item += "{" + dump_dict(reinterpret_cast<RegDictionary*>(e.value.iface)) + "}";
    } else {
      // Values of up to 4 bytes sit inside the entry; longer ones are in a block of their own.
      const uint8_t* b = e.size > 4 ? e.value.block : reinterpret_cast<const uint8_t*>(&e.value.word);
      for (int j = 0; j < e.size; ++j) {
        item += "0123456789abcdef"[b[j] >> 4];
        item += "0123456789abcdef"[b[j] & 15];
      }
    }
    items.push_back(item);
  }
  // By key text, since entries are kept in key-address order.
  std::sort(items.begin(), items.end());
  std::string s;
  for (auto& i : items) s += i + ";";
  // The capacity is part of the picture, so a round trip has to restore it along with the entries.
  return s + "cap" + std::to_string(d->capacity);
}

// Walks the four levels in list order: folders, their files, the components of each file and the
// registrations of each component. A dictionary without the list for the next level gives null,
// which ends that loop at once.
std::string dump(VokRegistry* r) {
  std::string s;
  auto level = [](RegDictionary* d, const char* key) {
    VokObjectList* l = reg_dict_list(d, key, false);
    return l ? l->first : nullptr;
  };
  for (RegDictionary* f = r->folders->first; f; f = f->link) {
    RegEntry* dir = reg_dict_find(f, "DirSpec");
    // A folder without a path, or with only the NUL as its path, is not written to the cache. It
    // is passed over here so that the pictures before and after can match.
    if (!dir || dir->size <= 1) continue;
    s += "F[" + dump_dict(f) + "]\n";
    for (RegDictionary* file = level(f, "_rt_FileDictList"); file; file = file->link) {
      s += " f[" + dump_dict(file) + "]\n";
      for (RegDictionary* m = level(file, "_rt_MorxDictList"); m; m = m->link) {
        s += "  m[" + dump_dict(m) + "]\n";
        for (RegDictionary* g = level(m, "_rt_RegDictList"); g; g = g->link)
          s += "   r[" + dump_dict(g) + "]\n";
      }
    }
  }
  return s;
}

// Run-time keys are not written to the cache, so they are taken out of the picture made before
// writing to compare it with the one made after reading.
std::string without_runtime(std::string s) {
  for (size_t p; (p = s.find("RT;")) != std::string::npos;) s.erase(p, 3);
  return s;
}

// Each test gets its own folder, named after the test, so the cache files of different tests do
// not meet.
struct Cache : ::testing::Test {
  fs::path dir;
  std::string path;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("q5cache-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    fs::create_directories(dir);
    path = (dir / "Qwenda50.vch").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Three folders of files, components and registrations with keys of
  // every written type, built as a run builds them.
  void build(FakeHost& h) {
    const VokIID cls = test::iid(0x77);
    // Each library gets a class row with the same id as cls, the class that the registrations
    // below are added under. This is set before register_all, after which the libraries are in
    // h.libs.
    h.setup = [](FakeLibrary* l) {
      l->rows.push_back(VokClassInfoEntry{test::iid(0x77), 1, IID_IClassFactory, 0});
      l->seal();
    };
    ASSERT_EQ(h.ops()->rebuild_file_index(h.regi()), VOK_OK);
    const char* files[] = {"C:\\one\\a.p32", "C:\\one\\b.p32", "C:\\two\\c.P32", "D:\\three\\notes.txt",
                           "D:\\three\\d.p32"};
    uint32_t i = 0;
    for (const char* f : files) {
      // Size and date differ from file to file, so values swapped between files would show in the
      // picture.
      ASSERT_EQ(h.ops()->add_file(h.regi(), f, 1000 + i, i, 0, nullptr), VOK_OK);
      ++i;
    }
    ASSERT_EQ(h.ops()->add_file(h.regi(), nullptr, 0, 0, 0, nullptr), VOK_OK);  // not written: no folder
    ASSERT_EQ(h.ops()->register_all(h.regi(), h.host), VOK_OK);
    int n = 0;
    for (FakeLibrary* l : h.libs) {
      for (int k = 0; k < 2; ++k) {
        RegDictionary* reg = nullptr;
        // n and k make every interface id different, and n also varies several of the values
        // below.
        VokIID iid = test::iid(0x500 + n, uint8_t(k));
        ASSERT_EQ(h.ops()->add_registration(h.regi(), l->morx, &cls, &iid, &reg), VOK_OK);
        int32_t i32 = -5 - n;
        uint32_t u32 = 0xDEADBEEF;
        uint64_t u64 = 0x0102030405060708ull + n;
        uint8_t flag = 1;
        uint8_t sixteen[16];
        for (int j = 0; j < 16; ++j) sixteen[j] = uint8_t(j * 7 + n);
        // Four bytes still fit inside the entry and five do not, so both ways of storing a value
        // are written.
        const uint8_t four[4] = {9, 8, 7, 6}, five[5] = {1, 2, 3, 4, 5};
        reg_dict_put(reg, REG_INT32, &i32, 4, "number");
        reg_dict_put(reg, REG_UINT32, &u32, 4, "word");
        reg_dict_put(reg, REG_INT64, &u64, 8, "stamp");
        reg_dict_put(reg, REG_BYTE, &flag, 1, "alwaysEnabled");
        reg_dict_put(reg, REG_GUID, sixteen, 16, "other");
        reg_dict_put(reg, REG_BYTES, four, 4, "four");
        reg_dict_put(reg, REG_BYTES, five, 5, "assetCaps");
        // Text is passed with size 0. With its NUL "abc" takes 4 bytes and is stored inline, while
        // the longer text below needs a block.
        reg_dict_put(reg, REG_TEXT, "abc", 0, "short");
        reg_dict_put(reg, REG_TEXT, ("Component " + std::to_string(n)).c_str(), 0, "displayNameString");
        reg_dict_put(reg, REG_EIGHT_A, &u64, 8, "ten");
        reg_dict_put(reg, REG_EIGHT_B, &u64, 8, "eleven");
        reg_dict_put(reg, REG_SIXTEEN, sixteen, 16, "twelve");
        RegDictionary* nested = nullptr;
        reg->ops->add_dictionary(vok_iface(reg), &nested, "nested");
        reg_dict_put(nested, REG_TEXT, "deep", 0, "inner");
        // A dictionary inside a nested one, so that writing and reading have to recurse more than
        // once.
        RegDictionary* deeper = nullptr;
        nested->ops->add_dictionary(vok_iface(nested), &deeper, "again");
        reg_dict_put(deeper, REG_INT32, &i32, 4, "number");
        ++n;
      }
      uint8_t flag = 1;
      // A run-time key that is not an object, which puts the "RT" marker into the picture. The
      // round trip test relies on it to show that such keys are dropped.
      reg_dict_put(l->morx, REG_BYTE, &flag, 1, "_rt_CalledRegisterOnceThisRun");
    }
  }
};

TEST_F(Cache, RoundTripKeepsTheTreeAndWritesTheSameBytesAgain) {
  std::string before;
  {
    // The first host is gone before the second one reads the file, so whatever the second holds
    // can only have come from the file.
    FakeHost h;
    build(h);
    before = dump(h.reg());
    ASSERT_EQ(h.ops()->write_cache_file(h.regi(), path.c_str(), h.host->keys), VOK_OK);
    for (FakeLibrary* l : h.libs) EXPECT_EQ(l->stored, 1);
  }
  const std::vector<uint8_t> first = slurp(path);
  ASSERT_GT(first.size(), 16u);
  {
    FakeHost h;
    ASSERT_EQ(h.ops()->read_cache_file(h.regi(), path.c_str(), h.host->keys), VOK_OK);
    std::string after = dump(h.reg());
    EXPECT_EQ(after.find("RT"), std::string::npos) << after;
    EXPECT_NE(before.find("RT"), std::string::npos);
    EXPECT_EQ(after, without_runtime(before));
    int folders = 0;
    // Folder lines start with a capital F and file lines with a small one, so this counts folders
    // only. Stepping p by one keeps the search from finding the same place again.
    for (size_t p = 0; (p = after.find("F[", p)) != std::string::npos; ++p) ++folders;
    EXPECT_EQ(folders, 3);
    EXPECT_NE(after.find("displayNameString:9="), std::string::npos);
    ASSERT_EQ(h.ops()->write_cache_file(h.regi(), (path + "2").c_str(), h.host->keys), VOK_OK);
  }
  // Entries are kept in order of key address, which may differ between the two hosts, yet the
  // second file must equal the first byte for byte.
  EXPECT_EQ(slurp(path + "2"), first);
}

std::vector<uint8_t> u32le(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// A file assembled byte by byte: magic, a key table and records.
struct Bytes {
  std::vector<uint8_t> b;
  // Returns the object itself, so chained calls read in the order of the bytes in the file.
  Bytes& raw(const void* p, size_t n) {
    b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return *this;
  }
  Bytes& u32(uint32_t v) { return raw(u32le(v).data(), 4); }
  Bytes& u16(uint16_t v) { return raw(&v, 2); }
  Bytes& u8(uint8_t v) { return raw(&v, 1); }
  Bytes& magic() { return raw(VOK_CACHE_MAGIC, 16); }
  // The 16-bit length counts the NUL, so "v" is written with length 2.
  Bytes& key(uint32_t number, const char* text) {
    u32(number).u16(uint16_t(std::strlen(text) + 1));
    return raw(text, std::strlen(text) + 1);
  }
  // Starts a dictionary: the number of entries that follow, then the capacity it is to have.
  Bytes& record(uint32_t count, uint32_t capacity) { return u32(count).u32(capacity); }
  // Twelve bytes in all. The value field holds data of up to 4 bytes; for longer data it is 0
  // here, and the bytes come after the last entry of the record.
  Bytes& entry(uint32_t key, uint32_t value, uint16_t size, uint8_t type) {
    return u32(key).u32(value).u16(size).u8(type).u8(1);
  }
  // Stands where another record could begin and closes that list.
  Bytes& end() { return u32(VOK_CACHE_END); }
};

// Keys 1 DirSpec, 2 FileName, 3 Date, 4 v.
Bytes header() {
  Bytes f;
  f.magic().u32(4).key(1, "DirSpec").key(2, "FileName").key(3, "Date").key(4, "v");
  return f;
}
// One folder "C:\d\" with one file "x.p32" and no components, then extra
// (an entry of the file's dictionary: key 4) when given.
Bytes one_file(bool extra, uint8_t type, uint16_t size, uint32_t value, const std::vector<uint8_t>& tail) {
  Bytes f = header();
  f.record(1, 1).entry(1, 0, 6, REG_BYTES).raw("C:\\d\\", 6);
  // The file always has a name and a date; the extra entry raises the count to 3, still within the
  // capacity of 6.
  f.record(extra ? 3 : 2, 6).entry(2, 0, 6, REG_TEXT).entry(3, 0, 8, REG_INT64);
  if (extra) f.entry(4, value, size, type);
  // Longer values follow in the order of their entries: the name with its NUL, then the 64-bit
  // date 7 as two halves, low half first. The tail comes last because key 4 is the last entry.
  f.raw("x.p32", 6).u32(7).u32(0);
  f.raw(tail.data(), tail.size());
  return f.end().end().end();  // the file's components, the folder's files, the folders
}

VokResult read_bytes(FakeHost& h, const std::vector<uint8_t>& b) {
  return plugin_cache_read_bytes(h.reg(), b.data(), b.size(), h.host->keys);
}

int files_in(FakeHost& h) {
  int n = 0;
  h.ops()->enumerate_files(
      h.regi(),
      [](RegDictionary*, const char*, uint32_t, uint32_t, uint32_t, void* u) {
        // Counts through the user pointer, since a lambda that captures could not be passed as a
        // plain function. The 0 it returns lets the enumeration go on to the next file.
        return ++*static_cast<int*>(u), 0;
      },
      &n);
  return n;
}

TEST_F(Cache, HandMadeFilesAreReadAsWritten) {
  FakeHost h;
  // Only the magic, a key table and the final end marker.
  Bytes empty;
  empty.magic().u32(0).end();
  EXPECT_EQ(read_bytes(h, empty.b), VOK_OK);
  EXPECT_EQ(files_in(h), 0);
  // A 4-byte value inline, a 5-byte one after the entries.
  Bytes four = one_file(true, REG_BYTES, 4, 0x04030201, {});
  ASSERT_EQ(read_bytes(h, four.b), VOK_OK);
  ASSERT_EQ(files_in(h), 1);
  RegDictionary* file = reg_dict_list(h.reg()->folders->first, "_rt_FileDictList", false)->first;
  uint8_t got[5] = {};
  // 0x04030201 lies in the entry as the bytes 1, 2, 3, 4, so the last one read is 4.
  EXPECT_EQ(reg_dict_get(file, REG_BYTES, got, 4, "v"), VOK_OK);
  EXPECT_EQ(got[3], 4);
  Bytes five = one_file(true, REG_BYTES, 5, 0, {9, 8, 7, 6, 5});
  ASSERT_EQ(read_bytes(h, five.b), VOK_OK);
  // Each read replaces the registry's contents, so the dictionary found after the first read must
  // be looked up again.
  file = reg_dict_list(h.reg()->folders->first, "_rt_FileDictList", false)->first;
  EXPECT_EQ(reg_dict_get(file, REG_BYTES, got, 5, "v"), VOK_OK);
  EXPECT_EQ(got[4], 5);
  char buf[32];
  // The path is put together from the folder's DirSpec and the file's FileName.
  EXPECT_EQ(h.ops()->get_file_path(h.regi(), file, buf, sizeof buf), VOK_OK);
  EXPECT_STREQ(buf, "C:\\d\\x.p32");
  // An empty registry writes the magic, the key table and one end marker.
  FakeHost fresh;
  ASSERT_EQ(fresh.ops()->write_cache_file(fresh.regi(), path.c_str(), fresh.host->keys), VOK_OK);
  std::vector<uint8_t> written = slurp(path);
  // 16 bytes of magic, a key count of 0 and the end marker make 24 bytes.
  ASSERT_EQ(written.size(), 16u + 4 + 4);
  EXPECT_EQ(std::memcmp(written.data(), VOK_CACHE_MAGIC, 16), 0);
  EXPECT_EQ(std::vector<uint8_t>(written.end() - 4, written.end()), u32le(VOK_CACHE_END));
}

TEST_F(Cache, DamagedFilesLeaveAnEmptyRegistry) {
  auto with_keys = [](std::initializer_list<std::pair<uint32_t, const char*>> keys) {
    Bytes f;
    f.magic().u32(uint32_t(keys.size()));
    for (auto& [n, t] : keys) f.key(n, t);
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    VokResult want;
  };
  std::vector<Case> cases;
  Bytes foreign;
  foreign.raw("VokCacheMac68_32", 16).u32(0).end();
  cases.push_back({"another platform's magic", foreign.b, VOK_E_STREAM});
  // Only the 4 bytes of the end marker follow a count that promises 1000 keys.
  cases.push_back({"key count past the data", Bytes().magic().u32(1000).end().b, VOK_E_ENDOFDATA});
  cases.push_back({"key number 0", with_keys({{0, "a"}}).end().b, VOK_E_STREAM});
  cases.push_back({"key number past the count", with_keys({{2, "a"}}).end().b, VOK_E_STREAM});
  cases.push_back({"key number repeated", with_keys({{1, "a"}, {1, "b"}}).end().b, VOK_E_STREAM});
  {
    Bytes f;
    f.magic().u32(1).u32(1).u16(3).raw("a\0b", 3).end();
    cases.push_back({"key with a NUL inside", f.b, VOK_E_STREAM});
    Bytes g;
    g.magic().u32(1).u32(1).u16(2).raw("ab", 2).end();
    cases.push_back({"key without its NUL", g.b, VOK_E_STREAM});
    Bytes k;
    // 261 characters and the NUL make 262 bytes. An overlong key has an error code of its own,
    // unlike the malformed ones above.
    std::string longest(261, 'k');
    k.magic().u32(1).u32(1).u16(262).raw(longest.c_str(), 262).end();
    cases.push_back({"key over 260 bytes", k.b, VOK_E_NOMEMORY});
  }
  cases.push_back({"unknown key number in an entry", one_file(true, REG_INT32, 4, 1, {}).b, VOK_OK});
  {
    Bytes f = header();
    // A key number that the file's table does not hold is reported as not available, not as a bad
    // stream.
    f.record(1, 1).entry(9, 0, 4, REG_INT32).end().end();
    cases.push_back({"entry key number 9 of 4", f.b, VOK_E_NOTAVAILABLE});
    Bytes c = header();
    c.record(2, 1).entry(4, 0, 4, REG_INT32).entry(4, 0, 4, REG_INT32).end().end();
    cases.push_back({"capacity below the count", c.b, VOK_E_STREAM});
    Bytes big = header();
    // 65536 is the first capacity past the limit; the record is otherwise empty, so nothing else
    // can cause the refusal.
    big.record(0, 65536).end().end();
    cases.push_back({"capacity over 65535", big.b, VOK_E_STREAM});
    Bytes many = header();
    // The capacity is allowed here, so the count is what fails: 60000 entries of 12 bytes need
    // 720000 bytes and only 8 follow.
    many.record(60000, 60000).end().end();
    cases.push_back({"entry count past the data", many.b, VOK_E_ENDOFDATA});
    Bytes dup = header();
    dup.record(2, 2).entry(4, 0, 4, REG_INT32).entry(4, 0, 4, REG_INT32).end().end().end();
    cases.push_back({"one key twice in a dictionary", dup.b, VOK_E_STREAM});
  }
  // A 64-bit number must have size 8, so the size in the entry is checked against the type and not
  // simply believed.
  cases.push_back({"fixed size unlike the table's", one_file(true, REG_INT64, 4, 0, {}).b, VOK_E_STREAM});
  cases.push_back(
      {"guid of 15 bytes", one_file(true, REG_GUID, 15, 0, std::vector<uint8_t>(15)).b, VOK_E_STREAM});
  cases.push_back({"value type 0", one_file(true, 0, 4, 0, {}).b, VOK_E_BADTYPE});
  cases.push_back({"value type 13", one_file(true, 13, 4, 0, {}).b, VOK_E_BADTYPE});
  // Objects exist only in a running registry, so a file may not contain one.
  cases.push_back({"a type-2 value", one_file(true, REG_OBJECT, 4, 0, {}).b, VOK_E_BADTYPE});
  cases.push_back({"bytes past the end", one_file(true, REG_BYTES, 5000, 0, {1, 2, 3}).b, VOK_E_ENDOFDATA});
  cases.push_back(
      {"text without its NUL", one_file(true, REG_TEXT, 5, 0, {'a', 'b', 'c', 'd', 'e'}).b, VOK_E_STREAM});
  // 0x6261 is the letters "ab" inside the entry. The check for a closing NUL has to cover inline
  // text as well as text stored after the entries.
  cases.push_back({"short text without its NUL", one_file(true, REG_TEXT, 2, 0x6261, {}).b, VOK_E_STREAM});
  {
    Bytes f = header();
    f.b.push_back(0);
    f.b.push_back(0);
    cases.push_back({"trailing bytes after the end", one_file(false, 0, 0, 0, {}).b, VOK_OK});
    std::vector<uint8_t> t = one_file(false, 0, 0, 0, {}).b;
    // The last end marker must also be the end of the data, so a single extra byte spoils a file
    // that is otherwise good.
    t.push_back(0);
    cases.push_back({"a byte after the last end marker", t, VOK_E_STREAM});
  }
  {
    Bytes rt;
    // Keys that start with "_rt_" are never written, and a file that brings one in is refused.
    rt.magic().u32(1).key(1, "_rt_KeepInCache").record(1, 1).entry(1, 1, 1, REG_BYTE).end().end();
    cases.push_back({"a run-time key", rt.b, VOK_E_STREAM});
    // Nine type-1 dictionaries one inside the other; eight are allowed.
    for (int depth : {8, 9}) {
      Bytes n;
      n.magic().u32(1).key(1, "n");
      for (int i = 0; i < depth; ++i) n.record(1, 1).entry(1, 0, 4, REG_DICT);
      // A nested dictionary is a bare record straight after its parent's, without an end marker of
      // its own. This empty one closes the chain, and the two markers then end the folder's files
      // and the folders.
      n.record(0, 0);
      n.end().end();
      cases.push_back(
          {depth == 8 ? "nested eight deep" : "nested nine deep", n.b, depth == 8 ? VOK_OK : VOK_E_STREAM});
    }
    Bytes m;
    // The entry promises a nested record, so a marker in its place is an error and not an empty
    // dictionary.
    m.magic().u32(1).key(1, "n").record(1, 1).entry(1, 0, 4, REG_DICT).end().end();
    cases.push_back({"an end marker for a nested dictionary", m.b, VOK_E_STREAM});
  }
  // One host serves all cases, which also shows that a refused file does not stop the next good
  // one from being read.
  FakeHost h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start from a registry that holds something, so that emptying shows.
    ASSERT_EQ(read_bytes(h, one_file(false, 0, 0, 0, {}).b), VOK_OK);
    ASSERT_EQ(files_in(h), 1);
    EXPECT_EQ(read_bytes(h, c.bytes), c.want);
    // A refused file must leave neither the contents from before nor the part that was read before
    // the error.
    if (c.want != VOK_OK) {
      EXPECT_EQ(files_in(h), 0);
    }
  }
}

TEST_F(Cache, EveryTruncationIsRefusedWhole) {
  std::vector<uint8_t> whole;
  {
    FakeHost h;
    build(h);
    ASSERT_EQ(h.ops()->write_cache_file(h.regi(), path.c_str(), h.host->keys), VOK_OK);
    whole = slurp(path);
  }
  FakeHost h;
  // Starts at 0, the empty file, and stops one byte short of the whole. No prefix can pass, since
  // the marker that ends the folders is the last thing in the file.
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
    VokResult r = read_bytes(h, cut);
    ASSERT_NE(r, VOK_OK) << "cut at " << n;
    ASSERT_EQ(h.reg()->folders->first, nullptr) << "cut at " << n;
  }
  // The complete bytes still read well after all those failures. The five files with a path come
  // back; the one added without a path was not written.
  EXPECT_EQ(read_bytes(h, whole), VOK_OK);
  EXPECT_EQ(files_in(h), 5);
}

TEST_F(Cache, MissingFileAndFailedWriteLeaveNoCache) {
  FakeHost h;
  EXPECT_EQ(h.ops()->read_cache_file(h.regi(), (dir / "none.vch").string().c_str(), h.host->keys),
            VOK_E_STREAM);
  // A key that is not in the table given fails the write; no file is left.
  build(h);
  RegKeyTable* other = regkey_table_new();
  EXPECT_EQ(h.ops()->write_cache_file(h.regi(), path.c_str(), other), VOK_E_NOTAVAILABLE);
  EXPECT_FALSE(fs::exists(path));
  // The write works with this table, so it is freed only afterwards.
  regkey_table_free(other);
  // A folder that does not exist: the system's open error.
  EXPECT_NE(h.ops()->write_cache_file(h.regi(), (dir / "no" / "x.vch").string().c_str(), h.host->keys),
            VOK_OK);
}

}  // namespace
