// Input played back on the headless backend: when Q5W_BACKEND=headless
// chose it and Q5W_REPLAY names a file, each time the program waits for
// input the next line of it runs, so a session driven by hand on a real
// display can be run again without one and its windows' pixels compared.
// Lines:
//   move X Y | down X Y | up X Y    the pointer and the left button (screen)
//   key ctrl+z | key space          a key, with Control when asked
//   shot PATH X Y                   the client area of the window at the
//                                   screen point as a PNG file, and the
//                                   client area's screen origin in PATH.at
// After the last line the program is asked to quit.
#include "backends/replay.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "user/user_internal.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace win::backend {

namespace {

struct Script {
  bool loaded = false;
  std::vector<std::string> lines;
  size_t next = 0;
  bool done = false;
};

Script& script() {
  static Script s;
  if (!s.loaded) {
    s.loaded = true;
    if (const char* path = std::getenv("Q5W_REPLAY"); path && *path) {
      std::ifstream in(path);
      for (std::string line; std::getline(in, line);) {
        if (!line.empty()) s.lines.push_back(line);
      }
      if (!in.eof()) std::fprintf(stderr, "q5w: the replay file %s cannot be read\n", path);
    } else {
      s.done = true;
    }
  }
  return s;
}

void key(const std::string& name) {
  const bool control = name.rfind("ctrl+", 0) == 0;
  const std::string k = control ? name.substr(5) : name;
  UINT vk = 0;
  if (k == "space") {
    vk = VK_SPACE;
  } else if (k == "Return") {
    vk = VK_RETURN;
  } else if (k.size() == 1 && k[0] >= 'a' && k[0] <= 'z') {
    vk = static_cast<UINT>(k[0] - 'a' + 'A');
  } else {
    std::fprintf(stderr, "q5w: replay: unknown key %s\n", name.c_str());
    return;
  }
  if (control) test::key_event(VK_CONTROL, true);
  test::key_event(vk, true);
  test::key_event(vk, false);
  if (control) test::key_event(VK_CONTROL, false);
}

void shot(const std::string& path, POINT p) {
  const HWND w = user::own_window_from_point(p);
  POINT origin{0, 0};
  if (!w || !ClientToScreen(w, &origin) || !test::save_window_png(w, path.c_str())) {
    std::fprintf(stderr, "q5w: replay: no window to save at %d,%d\n", static_cast<int>(p.x),
                 static_cast<int>(p.y));
    return;
  }
  std::ofstream at(path + ".at");
  at << origin.x << ' ' << origin.y << '\n';
}

void run(const std::string& line) {
  std::istringstream in(line);
  std::string op;
  in >> op;
  int x = 0, y = 0;
  if (op == "move" && in >> x >> y) {
    test::mouse_move(x, y);
  } else if ((op == "down" || op == "up") && in >> x >> y) {
    test::mouse_button(0, op == "down", x, y);
  } else if (op == "key") {
    std::string name;
    in >> name;
    key(name);
  } else if (op == "shot") {
    std::string path;
    if (in >> path >> x >> y) shot(path, {x, y});
  } else {
    std::fprintf(stderr, "q5w: replay: cannot read \"%s\"\n", line.c_str());
  }
}

}  // namespace

bool replay_step() {
  Script& s = script();
  if (s.done) return false;
  if (s.next >= s.lines.size()) {
    s.done = true;
    PostQuitMessage(0);
    return true;
  }
  run(s.lines[s.next++]);
  return true;
}

}  // namespace win::backend
