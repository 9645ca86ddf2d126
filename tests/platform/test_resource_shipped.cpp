// The authoring application's menu bar and accelerator table, read from their
// sources: the places the program finds pop-ups by, and keys that match the
// hints the menu items show.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "res/rc/rc.h"

namespace {

// One entry of a decoded menu. Pop-ups carry no id in the data, so theirs stays 0, and only
// pop-ups have items of their own.
struct Item {
  unsigned flags = 0;
  unsigned id = 0;
  std::string text;
  std::vector<Item> items;
};

// Reads a 16-bit number, low byte first, and moves the position past it. at() throws when the data
// is cut short, which fails the test instead of reading beyond the end.
unsigned u16(const std::vector<unsigned char>& d, size_t& at) {
  unsigned v = d.at(at) | (d.at(at + 1) << 8);
  at += 2;
  return v;
}

// Decodes one level of a menu: flags, an id unless 0x10 marks a pop-up, the text up to its NUL,
// and for a pop-up its own level right behind the text. The position is shared through the
// recursion, so the outer level goes on where the inner one stopped. A level has no count; the
// flag 0x80 on its last item ends it.
std::vector<Item> read_level(const std::vector<unsigned char>& d, size_t& at) {
  std::vector<Item> level;
  while (true) {
    Item item;
    item.flags = u16(d, at);
    if (!(item.flags & 0x10)) item.id = u16(d, at);
    while (d.at(at) != 0) item.text += static_cast<char>(d[at++]);
    ++at;
    if (item.flags & 0x10) item.items = read_level(d, at);
    bool last = item.flags & 0x80;
    level.push_back(std::move(item));
    if (last) return level;
  }
}

// The data of resource 1 of the source (the menu bar, the accelerator
// table), whatever else the file defines beside it.
std::vector<unsigned char> compile(void (*parse)(const std::vector<q5rc::Line>&, const q5rc::Sink&),
                                   const std::string& text) {
  std::vector<unsigned char> data;
  parse(q5rc::tokenize(text), [&](q5rc::Resource r) {
    if (r.key.name.empty() && r.key.id == 1) data = r.data;
  });
  return data;
}

std::string source(const char* name) {
  std::ifstream in(std::string(Q5_SOURCE_DIR) + "/res/q5w32/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects the commands depth first, in menu order, leaving out separators (0x800). The pointers
// refer into the given items, so those must outlive the list and stay unchanged.
void walk(const std::vector<Item>& items, std::vector<const Item*>& commands) {
  for (const Item& i : items) {
    if (i.flags & 0x10)
      walk(i.items, commands);
    else if (!(i.flags & 0x800))
      commands.push_back(&i);
  }
}

class ShippedMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<unsigned char> d = compile(q5rc::parse_menus, source("menus.txt"));
    ASSERT_GE(d.size(), 4u);
    // The items begin after a 4-byte header. Decoding must then use up the data exactly, as the
    // last check here asks: bytes left over would mean a level ended too early.
    size_t at = 4;
    bar = read_level(d, at);
    EXPECT_EQ(at, d.size());
  }
  std::vector<Item> bar;
};

TEST_F(ShippedMenu, PopUpsStandWhereTheProgramLooksForThem) {
  std::vector<std::string> titles;
  for (const Item& i : bar) titles.push_back(i.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "&Insert", "M&odify", "&Text",
                                              "&Control", "&Morxs", "&Window", "&Help"}));
  ASSERT_EQ(bar.size(), 10u);
  // (menu, 1-based position, the pop-up's first command or 0 for a placeholder)
  struct {
    int menu, position;
    unsigned first;
  } places[] = {{1, 1, 768}, {1, 2, 103}, {1, 3, 105}, {2, 17, 151}, {5, 2, 251},
                {5, 3, 260}, {6, 1, 0},   {6, 2, 555}, {6, 3, 471},  {6, 4, 479},
                {9, 1, 569}, {9, 2, 572}, {9, 6, 578}, {9, 7, 0},    {9, 8, 0}};
  // Positions count from 1 and separators count as well. {1, 2, 103} says that the second entry of
  // &File is a pop-up whose first command is 103, so adding an item above it in menus.txt breaks
  // the case.
  for (const auto& p : places) {
    const std::vector<Item>& menu = bar[p.menu - 1].items;
    ASSERT_GE(menu.size(), static_cast<size_t>(p.position)) << p.menu;
    const Item& popup = menu[p.position - 1];
    EXPECT_TRUE(popup.flags & 0x10) << p.menu << "." << p.position;
    ASSERT_FALSE(popup.items.empty());
    EXPECT_EQ(popup.items[0].id, p.first) << p.menu << "." << p.position;
  }
}

TEST_F(ShippedMenu, KeyHintsMatchTheAcceleratorTable) {
  std::vector<unsigned char> table = compile(q5rc::parse_accelerators, source("accelerators.txt"));
  ASSERT_EQ(table.size() % 8, 0u);
  std::map<unsigned, std::vector<std::pair<unsigned, unsigned>>> keys_of;  // command -> (flags, key)
  for (size_t at = 0; at < table.size();) {
    // Variables declared in one statement are set from left to right, so these three reads follow
    // the order of the data. The 0x80 is dropped because it tells the entry's place in the table,
    // not its key.
    unsigned flags = u16(table, at) & ~0x80u, key = u16(table, at), cmd = u16(table, at);
    at += 2;
    keys_of[cmd].push_back({flags, key});
  }
  std::vector<const Item*> commands;
  walk(bar, commands);
  std::map<unsigned, const Item*> by_id;
  for (const Item* c : commands) by_id[c->id] = c;

  size_t hints = 0;
  for (const Item* c : commands) {
    size_t tab = c->text.find('\t');
    if (tab == std::string::npos) continue;
    ++hints;
    std::string hint = c->text.substr(tab + 1);
    // Compiles the hint itself as a table of one entry, so flags and key codes are compared rather
    // than spellings, and "Ctrl+S" matches "ctrl+s".
    std::vector<unsigned char> one =
        compile(q5rc::parse_accelerators, "accelerators 1\n " + hint + " 1\nend\n");
    std::pair<unsigned, unsigned> want{(one[0] | (one[1] << 8)) & ~0x80u, one[2] | (one[3] << 8)};
    // Looking up a command without keys adds an empty list for it. The loop at the end still
    // passes for it, as its id came from the menu.
    const auto& have = keys_of[c->id];
    EXPECT_NE(std::find(have.begin(), have.end(), want), have.end()) << c->id << " " << hint;
  }
  // Without a lower bound the loop above would pass even if no item showed a hint at all.
  EXPECT_GT(hints, 60u);
  // Every key runs a command of the menu bar, except closing an authoring window.
  for (const auto& [cmd, keys] : keys_of) {
    if (cmd != 2000) {
      EXPECT_TRUE(by_id.count(cmd)) << "accelerator for command " << cmd << " has no menu item";
    }
  }
}

}  // namespace
