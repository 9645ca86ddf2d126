// A packager test fixture: the record-manager fixture's drive R:, packaged
// pieces made by the store's own writer, and a PkUi that answers with the
// choices the dialogs would return.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "packager/pkmap.h"
#include "packager/pkpath.h"
#include "packager/pkweb.h"
#include "store/store_test_util.h"

namespace pk_test {

using namespace store_test;

struct Warning {
  int id;
  std::string a, b;
};

struct PackagerTest : StoreTest {
  std::vector<Warning> warnings;
  std::vector<std::string> opened;
  std::map<std::string, std::string> map_answers;  // packaged file name -> map path ("" cancels)
  uint32_t segment_size = 16000;
  bool agree_outside = false;
  std::map<std::string, PkScan> scans;  // by packaged file name, lower case

  PkUi ui() {
    PkUi u;
    u.choose_map = [this](const std::string& def, std::string* out) {
      auto it = map_answers.find(pk_lower(pk_base_of(def)));
      *out = it == map_answers.end() ? def : it->second;
      return !out->empty();
    };
    u.segment_settings = [this](std::string*, uint32_t* size) {
      *size = segment_size;
      return true;
    };
    u.warning = [this](int id, const std::string& a, const std::string& b) {
      warnings.push_back({id, a, b});
    };
    u.copy_outside = [this](const std::vector<std::string>&) { return agree_outside; };
    u.open_map = [this](const std::string& m) { opened.push_back(m); };
    u.scan = [this](const std::string& path, PkKind, const PkScanStep&, PkScan* out, std::string*) {
      auto it = scans.find(pk_lower(pk_name_of(path)));
      if (it != scans.end()) *out = it->second;
      return 0;
    };
    u.unique_id = [] { return 1234u; };
    return u;
  }

  // A packaged piece (or library) of the given records, numbered from 2,
  // written by the record manager's own copy.
  std::vector<Bytes> make_packaged(const std::string& name, const std::vector<Bytes>& records,
                                   uint32_t tag = RM_SIG_PACKAGED_PIECE) {
    const std::string work = name + ".work";
    EXPECT_EQ(open(5, work), 0);
    for (size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(put(rm_make_id(5, static_cast<uint32_t>(i + 2)), 56, records[i]), 0);
    EXPECT_EQ(rm_commit(5, 0), 0);
    write_file(name, {});
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    FsFile f = fs_open_file(p, FS_MODE_READ_WRITE);
    fsp_free(p);
    EXPECT_EQ(rm_save_copy(5, &f, tag, 0), 0);
    fs_close_file(f);
    EXPECT_EQ(rm_close_file(5), 0);
    return records;
  }

  std::string text_of(const std::string& name) const {
    Bytes b = file_bytes(name);
    return std::string(b.begin(), b.end());
  }

  std::vector<std::string> lines_of(const std::string& name) const {
    std::vector<std::string> out;
    std::string t = text_of(name);
    size_t at = 0;
    while (at < t.size()) {
      size_t end = t.find("\r\n", at);
      if (end == std::string::npos) end = t.size();
      out.push_back(t.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }

  // The segments named by the map's seg lines, joined in order; `folder` is
  // the map's host folder below the test folder ("" or "out/").
  Bytes joined_segments(const std::string& folder, const std::string& map) const {
    Bytes all;
    for (const std::string& line : lines_of(folder + map)) {
      if (line.rfind("seg\t", 0) != 0) continue;
      size_t a = line.find('\t', 4) + 1;
      std::string name = line.substr(a, line.find('\t', a) - a);
      Bytes part = file_bytes(folder + name);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }

  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.path().filename().string().back() == '~') out.push_back(e.path().string());
    return out;
  }
};

}  // namespace pk_test
