// The tracking provider: a scripting component whose global handlers are
// the 57 tracking functions, keeping the learner's records in an SQLite
// database in the per-user Windows folder. Logins are recorded by user id
// alone: a password is neither stored nor logged.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/cminames.h"
#include "host/vokabi.h"
#include "host/vokmodule.h"
#include "host/vokscript.h"
#include "win/hostpath.h"
#include "win/kernel.h"

namespace {

// The interface id that DllGetInterface answers with the register face, whose fourth slot is
// do_register.
const VokIID kRegister = {0xAC3E7803, 0x0002, 0x8FE5, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
// The id of the one class this module offers; do_register, DllGetClassForm and DllGetClassInfo
// must all go on using the same value.
const VokIID kClass = {0x5C3A9A10, 0x0C31, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xC0, 0x56}};

// Method numbers: "new" is 0, then the handlers 1 to 57 in the tracking
// function table's order.
const char* const* const kHandlers = kCmiNames + 1;
constexpr int kHandlerCount = CMI_NAME_COUNT;

// Builds the text that do_register stores as the message table. The loop walks kHandlers in the
// same order in which call() indexes it, so an entry's place and its method number agree:
// kHandlers[0] is the first line after "new" and answers method 1.
std::string table_text() {
  std::string t = "morx CMIProvider -- learner tracking in a local database\nnew me\n";
  for (int i = 0; i < kHandlerCount; ++i) t += std::string("*") + kHandlers[i] + " *\n";
  return t;
}

// ---- The database ----

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS logins(id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS learner(user_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT,"
    " PRIMARY KEY(user_id, key));"
    "CREATE TABLE IF NOT EXISTS objectives(user_id TEXT NOT NULL, objective TEXT NOT NULL, score TEXT,"
    " status TEXT, PRIMARY KEY(user_id, objective));"
    "CREATE TABLE IF NOT EXISTS comments(id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, text TEXT);"
    "CREATE TABLE IF NOT EXISTS interactions(id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, day TEXT,"
    " time TEXT, interaction TEXT, objective TEXT, type TEXT, correct TEXT, response TEXT, result TEXT,"
    " weight TEXT, latency TEXT);";

// One connection for the whole module, shared by all objects; db() opens it on first use and
// destroy() closes it with the last object.
sqlite3* g_db = nullptr;
std::string g_user;  // the user id of the current login
// The outcome of the latest run(): 0 for success, 1 when the database could not be opened, 2 when
// the statement did not prepare, 3 when stepping it failed. A later successful statement sets it
// back to 0.
int g_last_error = 0;

// The database file: "Q5Track.db" in the Windows folder.
sqlite3* db() {
  // g_db is set only after the file is open and the schema has run, so a failed attempt leaves
  // nothing cached and the next statement tries again.
  if (g_db) return g_db;
  char folder[260] = {};
  const win::UINT n = win::GetWindowsDirectoryA(folder, sizeof folder);
  // When the buffer is too small, GetWindowsDirectoryA returns the size it needs, so a result of
  // 260 or more means the folder was not written. The check also keeps folder[n - 1] below within
  // bounds.
  if (n == 0 || n >= sizeof folder) return nullptr;
  const std::string path = std::string(folder) + (folder[n - 1] == '\\' ? "" : "\\") + "Q5Track.db";
  char host[1024] = {};
  // SQLite opens files by host path, so the Windows style path is translated first.
  const win::DWORD h = win::GetHostPathNameA(path.c_str(), host, sizeof host);
  if (h == 0 || h >= sizeof host) return nullptr;
  sqlite3* d = nullptr;
  if (sqlite3_open_v2(host, &d, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
      sqlite3_exec(d, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, and it still has to be
    // closed; closing a null one does nothing.
    sqlite3_close(d);
    return nullptr;
  }
  g_db = d;
  return d;
}

// Runs one statement with text parameters (always bound, never spliced into
// the SQL); the first column of the first row, or "" when there is none.
std::string run(const char* sql, std::initializer_list<std::string> params, bool* ok = nullptr) {
  // Cleared first so that the early returns report failure. A caller needs ok, or g_last_error, to
  // tell a failed statement from one that gave no row, since both answer with an empty string.
  if (ok) *ok = false;
  sqlite3* d = db();
  if (!d) {
    g_last_error = 1;
    return "";
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(d, sql, -1, &st, nullptr) != SQLITE_OK) {
    g_last_error = 2;
    return "";
  }
  int i = 1;
  // SQLite numbers parameters from 1, so the first in the list is ?1. SQLITE_TRANSIENT makes
  // SQLite take its own copy of the text.
  for (const std::string& p : params) sqlite3_bind_text(st, i++, p.c_str(), int(p.size()), SQLITE_TRANSIENT);
  std::string answer;
  // A single step is enough: it carries an INSERT through to the end, and for a SELECT only the
  // first row is wanted. A NULL column is skipped because its text pointer would be null.
  const int r = sqlite3_step(st);
  if (r == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
    answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  const bool done = r == SQLITE_ROW || r == SQLITE_DONE;
  // The column's text belongs to the statement, so it must already be copied into answer before
  // the statement is finalized.
  sqlite3_finalize(st);
  g_last_error = done ? 0 : 3;
  if (ok) *ok = done;
  return answer;
}

// Stores one value per user and key; a second put with the same key replaces the first. It returns
// nothing, so callers look at g_last_error for the outcome.
void put(const char* key, const std::string& value) {
  run("INSERT INTO learner(user_id, key, value) VALUES(?1, ?2, ?3)"
      " ON CONFLICT(user_id, key) DO UPDATE SET value = excluded.value",
      {g_user, key, value});
}
std::string get(const char* key) {
  return run("SELECT value FROM learner WHERE user_id = ?1 AND key = ?2", {g_user, key});
}

// ---- Values ----

std::string text_of(const VokValue& v) {
  switch (v.kind) {
    case VOK_KIND_INTEGER:
      // The data word is unsigned, so the cast restores the sign: 0xFFFFFFFF becomes "-1".
      return std::to_string(static_cast<int32_t>(v.data));
    case VOK_KIND_FLOAT: {
      // A double does not fit the 32-bit data word, which holds the handle of a global block with
      // the double in it.
      const auto h = win::handle_from<win::HGLOBAL>(v.data);
      const auto* d = static_cast<const double*>(win::GlobalLock(h));
      std::string s;
      if (d) {
        char b[64];
        // %g keeps six significant digits, so 66.666667 is stored as "66.6667".
        std::snprintf(b, sizeof b, "%g", *d);
        s = b;
      }
      win::GlobalUnlock(h);
      return s;
    }
    case VOK_KIND_STRING: {
      const auto h = win::handle_from<win::HGLOBAL>(v.data);
      const char* t = static_cast<const char*>(win::GlobalLock(h));
      const size_t size = win::GlobalSize(h);
      // The search for the terminator stops at the block's size, so a string without one is not
      // read past its end. The text is copied before the block is unlocked.
      std::string s = t ? std::string(t, strnlen(t, size)) : std::string();
      win::GlobalUnlock(h);
      return s;
    }
    default:
      return "";
  }
}

VokValue integer(int32_t n) {
  return VokValue{VOK_KIND_INTEGER, static_cast<uint32_t>(n)};
}
// Puts the text in a new global block, terminator included, and returns its handle in the value.
// Nothing here frees the block once it is handed out. If the allocation fails, the value is {0,
// 0}.
VokValue string(const std::string& s) {
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, s.size() + 1);
  if (!h) return VokValue{0, 0};
  std::memcpy(win::GlobalLock(h), s.c_str(), s.size() + 1);
  win::GlobalUnlock(h);
  return VokValue{VOK_KIND_STRING, h.v};
}
// Reads leading decimal digits and ignores the rest: "85.5" gives 85, while empty text or text
// that starts with no number gives 0. A value that was never stored therefore reads as 0.
int32_t number(const std::string& s) {
  return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
}
bool yes(const std::string& s) {
  return number(s) != 0;
}

// The objective at a position from 1 (by its id's order): column `column`.
std::string objective(int index, const char* column) {
  if (index < 1) return "";
  // A column name cannot be a bound parameter, so it is joined into the SQL; the callers pass only
  // fixed names, and script text must not reach it. Position 3 becomes OFFSET 2. SetObj updates an
  // existing row in place, so an objective keeps its position when its score changes.
  const std::string sql = std::string("SELECT ") + column +
                          " FROM objectives WHERE user_id = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2";
  return run(sql.c_str(), {g_user, std::to_string(index - 1)});
}
bool objective_is(int index, const char* status) {
  return objective(index, "status") == status;
}

// Carries out handler h by comparing its name, less the first three characters, with the names
// below. The matches are exact, so GetObjStatus is not taken for GetStatus. A name that nothing
// matches reaches the last line and answers 1.
VokValue handle(int h, const VokValue* a, uint32_t n) {
  // A missing argument reads as empty text, so the handlers can ask for any position without
  // checking n.
  const auto arg = [&](uint32_t i) { return i < n ? text_of(a[i]) : std::string(); };
  const std::string name = kHandlers[h];
  const std::string what = name.substr(3);
  // Plain values: Get<X> reads what Set<X> stored.
  static const char* const kStored[][2] = {{"Location", "location"},
                                           {"Status", "status"},
                                           {"Data", "data"},
                                           {"Time", "time"},
                                           {"Score", "score"},
                                           {"Config", "config"},
                                           {"Path", "path"},
                                           {"CourseID", "course_id"},
                                           {"UserName", "user_name"},
                                           {"MasteryScore", "mastery_score"},
                                           {"Demographics", "demographics"}};
  for (const auto& s : kStored) {
    if (what == std::string("Get") + s[0]) {
      const std::string v = get(s[1]);
      // These three are stored as text like the others but answered as integers: a stored "85"
      // comes back as 85.
      return what == "GetScore" || what == "GetTime" || what == "GetMasteryScore" ? integer(number(v))
                                                                                  : string(v);
    }
    if (what == std::string("Set") + s[0]) {
      put(s[1], arg(0));
      return integer(g_last_error == 0);
    }
  }
  static const char* const kFlags[][3] = {{"Completed", "completed", "IsCompleted"},
                                          {"Started", "started", "IsStarted"},
                                          {"Passed", "passed", "IsPassed"},
                                          {"Failed", "failed", "IsFailed"},
                                          {"TimedOut", "timed_out", ""},
                                          {"LoggedOut", "logged_out", ""}};
  for (const auto& f : kFlags) {
    if (what == std::string("Set") + f[0]) {
      // Called without an argument, the setter turns the flag on. Otherwise the argument is
      // reduced to "1" or "0": 5 stores "1", 0 stores "0".
      put(f[1], n > 0 ? std::to_string(yes(arg(0)) ? 1 : 0) : "1");
      return integer(g_last_error == 0);
    }
    if (*f[2] && what == f[2]) return integer(yes(get(f[1])) ? 1 : 0);
  }
  if (what == "GetUserID") return string(g_user);
  if (what == "Login") {
    // User id first; what follows (the password) is checked by nobody here
    // and kept nowhere.
    g_user = arg(0);
    bool ok = false;
    run("INSERT INTO logins(user_id, at) VALUES(?1, datetime('now'))", {g_user}, &ok);
    // The optional third argument is the user's name. It is stored only after the login was
    // recorded, under the g_user set just above.
    if (ok && n > 2 && !arg(2).empty()) put("user_name", arg(2));
    return integer(ok && !g_user.empty() ? 1 : 0);
  }
  if (what == "Logout") {
    // This has to come before the clear, because put() files the flag under g_user.
    put("logged_out", "1");
    g_user.clear();
    return integer(1);
  }
  // Each successful Login insert adds one row, so the attempt number is the count of them: 3 after
  // the user's third login.
  if (what == "GetAttempt")
    return integer(number(run("SELECT count(*) FROM logins WHERE user_id = ?1", {g_user})));
  // The learner table holds one value per key, not one per attempt. The attempt queries here and
  // below therefore answer any number from 1 up with the current value, and a number below 1 with
  // 0 or empty text.
  if (what == "GetAttemptScore") return integer(number(arg(0)) >= 1 ? number(get("score")) : 0);
  if (what == "GetAttemptStatus") return string(number(arg(0)) >= 1 ? get("status") : "");
  if (what == "IsAttemptCompleted") return integer(number(arg(0)) >= 1 && yes(get("completed")));
  if (what == "IsAttemptStarted") return integer(number(arg(0)) >= 1 && yes(get("started")));
  if (what == "IsAttemptPassed") return integer(number(arg(0)) >= 1 && yes(get("passed")));
  if (what == "IsAttemptFailed") return integer(number(arg(0)) >= 1 && yes(get("failed")));
  if (what == "SetObj") {
    bool ok = false;
    // A repeated objective id overwrites both score and status, so a call that leaves one out
    // blanks the stored one.
    run("INSERT INTO objectives(user_id, objective, score, status) VALUES(?1, ?2, ?3, ?4)"
        " ON CONFLICT(user_id, objective) DO UPDATE SET score = excluded.score, status = excluded.status",
        {g_user, arg(0), arg(1), arg(2)}, &ok);
    return integer(ok);
  }
  if (what == "GetObjCount")
    return integer(number(run("SELECT count(*) FROM objectives WHERE user_id = ?1", {g_user})));
  if (what == "GetObjID") return string(objective(number(arg(0)), "objective"));
  if (what == "GetObjScore") return integer(number(objective(number(arg(0)), "score")));
  if (what == "GetObjStatus") return string(objective(number(arg(0)), "status"));
  if (what == "IsObjCompleted") return integer(objective_is(number(arg(0)), "completed"));
  // Any status at all counts as started, so an objective marked "passed" or "failed" is started
  // too.
  if (what == "IsObjStarted") return integer(!objective(number(arg(0)), "status").empty());
  if (what == "IsObjPassed") return integer(objective_is(number(arg(0)), "passed"));
  if (what == "IsObjFailed") return integer(objective_is(number(arg(0)), "failed"));
  if (what == "AddComment") {
    bool ok = false;
    run("INSERT INTO comments(user_id, text) VALUES(?1, ?2)", {g_user, arg(0)}, &ok);
    return integer(ok);
  }
  if (what == "AddInteraction" || what == "AddInteractionEx") {
    bool ok = false;
    // Both handlers share this insert. Interactions are appended, never replaced, and arguments
    // the caller left out are stored as empty text.
    run("INSERT INTO interactions(user_id, day, time, interaction, objective, type, correct, response, "
        "result,"
        " weight, latency) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        {g_user, arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7), arg(8), arg(9)}, &ok);
    return integer(ok);
  }
  if (what == "SetCustomField") {
    // The prefix keeps script-chosen names apart from the built-in keys: a custom field "score" is
    // stored as "custom:score" and leaves the learner's score alone.
    put(("custom:" + arg(0)).c_str(), arg(1));
    return integer(g_last_error == 0);
  }
  if (what == "GetCustomField") return string(get(("custom:" + arg(0)).c_str()));
  if (what == "GetLastError") return integer(g_last_error);
  if (what == "Flush" || what == "Finish") {
    // Flushes only a connection that is already open, so this call does not create the database.
    if (g_db) sqlite3_db_cacheflush(g_db);
    return integer(1);
  }
  return integer(1);  // ReadComplete, NewLesson, Initialize, ShowErrors
}

// ---- The object ----

int g_alive = 0;
struct Object;
// One interface of an object. ops must stay first, because a Face pointer is handed out as a
// VokInterface pointer; owner leads back to the whole object.
struct Face {
  const VokOp* ops;
  Object* owner;
};
// header must stay first, because the host's object pointer is cast straight to Object and back.
struct Object {
  VokInstance header;
  Face reg, script;
};
Object* owner(VokInterface* self) {
  return reinterpret_cast<Face*>(self)->owner;
}
VokInterface* head(VokInterface* self) {
  return reinterpret_cast<VokInterface*>(&owner(self)->header);
}
// The three shared methods pass to the header's table with the header as self, so both faces use
// the object's single reference count and holding either one keeps the whole object.
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  return owner(self)->header.ops->query(head(self), iid, out);
}
uint32_t f_add_ref(VokInterface* self) {
  return owner(self)->header.ops->add_ref(head(self));
}
uint32_t f_release(VokInterface* self) {
  return owner(self)->header.ops->release(head(self));
}

VokResult do_register(VokInterface*, VokInterface* registry, RegDictionary* morx) {
  auto* ops = reinterpret_cast<const VokRegistryOps*>(registry->ops);
  RegDictionary* reg = nullptr;
  if (VokResult e = ops->add_registration(registry, morx, &kClass, &IID_IVokScripting, &reg)) return e;
  auto* d = reinterpret_cast<VokInterface*>(reg);
  const auto* dict = reinterpret_cast<const VokDictionaryOps*>(d->ops);
  const std::string t = table_text();
  // The size passed includes the terminator.
  return dict->put_value(d, REG_TEXT, t.c_str(), uint32_t(t.size() + 1), dict->intern_key(d, "msgTable"));
}

// Method 0 does nothing and leaves the result as it was; the others are shifted down by one, so
// method 3 runs kHandlers[2]. A number outside the table is refused before handle() would index
// with it.
VokResult call(VokInterface*, VokScriptCall* c) {
  if (c->method == 0) return VOK_OK;  // new
  const int h = int(c->method) - 1;
  if (h < 0 || h >= kHandlerCount) return VOK_E_BADARG;
  c->result = handle(h, c->args, c->count);
  return VOK_OK;
}

#define OP(f) reinterpret_cast<VokOp>(f)
// Slot order is the calling contract: query, add_ref and release come first, then the face's own
// method. The casts hide a wrong signature from the compiler.
const VokOp kRegisterOps[] = {OP(f_query), OP(f_add_ref), OP(f_release), OP(do_register)};
const VokOp kScriptOps[] = {OP(f_query), OP(f_add_ref), OP(f_release), OP(call)};

VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  // The faces point back at the object that contains them, so it must stay at this address once
  // created.
  o->reg = Face{kRegisterOps, o};
  o->script = Face{kScriptOps, o};
  g_alive++;
  return VOK_OK;
}
void destroy(VokInterface*) {
  // The last object closes the database; a later object's first statement opens it again through
  // db().
  if (--g_alive == 0 && g_db) {
    sqlite3_close(g_db);
    g_db = nullptr;
  }
}

}  // namespace

extern "C" {

// Refuses every request after clearing out; the class is offered through DllGetClassForm instead.
__attribute__((visibility("default"))) VokResult DllGetClassObject(const VokIID*, const VokIID*,
                                                                   VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOCLASS;
}

__attribute__((visibility("default"))) VokResult DllGetInterface(VokInterface* object, const VokIID*,
                                                                 const VokIID* iid, VokInterface** out) {
  Object* o = reinterpret_cast<Object*>(object);
  Face* f = vok_module_same(iid, &kRegister)           ? &o->reg
            : vok_module_same(iid, &IID_IVokScripting) ? &o->script
                                                       : nullptr;
  if (!f) return VOK_E_NOIFACE;
  // The caller receives a counted reference, which it gives back through the face's release. An
  // unknown interface id returned above, without touching the count or out.
  o->header.ops->add_ref(object);
  *out = reinterpret_cast<VokInterface*>(f);
  return VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassForm(const VokIID* cls, uint32_t* size,
                                                                 VokClassCreateFn* make,
                                                                 VokClassDestroyFn* end) {
  if (!vok_module_same(cls, &kClass)) return VOK_E_NOCLASS;
  // Passes on the size of Object with create and destroy, so the object's memory is not allocated
  // here.
  return vok_module_class_form(sizeof(Object), create, destroy, size, make, end);
}

__attribute__((visibility("default"))) VokResult DllCanUnloadNow() {
  return g_alive ? VOK_E_BUSY : VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassInfo(VokInterface* allocator,
                                                                 VokClassInfoEntry** out) {
  return vok_module_class_info(allocator,
                               {{&kClass, &VOK_FACTORY_IID, 1},
                                {&kClass, &kRegister, 0x1000001},
                                {&kClass, &IID_IVokScripting, 0x1000001}},
                               out);
}

}  // extern "C"
