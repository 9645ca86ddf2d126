// The ODBC library: a piece opens connections to ODBC data sources, runs SQL
// statements and reads their rows as one text (fields separated by tabs,
// rows by carriage returns), and closes them. Errors go to a variable the
// piece names when it opens the connection.
#include <sql.h>
#include <sqlext.h>
// The driver manager's headers spell BOOL as a macro; the platform's BOOL is
// a type.
#undef BOOL

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/ucdtypes.h"
#include "win/kernel.h"
#include "win/user.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One connection, kept in a movable block whose handle the piece holds. The
// driver manager's handles are pointers and are kept whole. The password is
// never kept.
struct Connection {
  SQLHENV env;
  SQLHDBC dbc;
  char error_variable[64];  // NUL-terminated
  uint32_t window;          // where error texts go
};
static_assert(sizeof(SQLHENV) == sizeof(void*) && offsetof(Connection, dbc) == sizeof(void*));

constexpr int kMaxConnections = 100;
constexpr size_t kVariableMax = sizeof(Connection::error_variable) - 1;
constexpr SQLLEN kValueBuffer = 30000;
constexpr size_t kResultMax = 32000;  // bytes of the result, its NUL included
constexpr SQLSMALLINT kMessageBuffer = 512;

constexpr const char kNoRecord[] = "Couldn't allocate space to store database info.";
constexpr const char kNoEnvironment[] = "Couldn't get ODBC environment.";
constexpr const char kNoBuffer[] = "Couldn't allocate temporary space to store results.";
constexpr const char kNoMessage[] = "The ODBC driver reported a failure without a message.";
constexpr const char kTruncated[] =
    "The result was cut short after the last row that fits in 32000 characters; later rows are missing.";

uint32_t g_open[kMaxConnections];
int g_count = 0;

bool ok(SQLRETURN r) {
  return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

// The error variable gets the text as a string value: the host assigns it
// as it is, whatever characters it holds.
void post_error(uint32_t window, const char* variable, const char* text) {
  if (!window || !variable || !variable[0]) return;
  UcdVarRequest r{};
  r.name = variable;
  r.value.form = UCD_FORM_STRING;
  r.value.text = text;
  win::SendMessageA(win::HWND(window), UCD_HM_SET_VARIABLE, 0, reinterpret_cast<win::LPARAM>(&r));
}

// The first message the driver manager keeps for the failed call, alone
// (without its state or native code).
void post_odbc_error(uint32_t window, const char* variable, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLCHAR state[6] = "";
  SQLINTEGER native = 0;
  SQLCHAR message[kMessageBuffer] = "";
  SQLSMALLINT length = 0;
  SQLRETURN r = SQLError(env, dbc, stmt, state, &native, message, kMessageBuffer, &length);
  post_error(window, variable, ok(r) && message[0] ? reinterpret_cast<const char*>(message) : kNoMessage);
}

int slot_of(uint32_t handle) {
  if (!handle) return -1;
  for (int i = 0; i < g_count; ++i)
    if (g_open[i] == handle) return i;
  return -1;
}

// A locked connection record, unlocked when it goes.
struct Locked {
  win::HGLOBAL block;
  Connection* c;
  explicit Locked(uint32_t handle)
      : block(handle), c(static_cast<Connection*>(win::GlobalLock(win::HGLOBAL(handle)))) {}
  ~Locked() {
    if (c) win::GlobalUnlock(block);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// A value as the result holds it: NULL is empty, trailing blanks go.
std::string field_text(const char* buffer, SQLLEN indicator) {
  if (indicator == SQL_NULL_DATA || indicator <= 0) return std::string();
  std::string s(buffer, std::strlen(buffer) < static_cast<size_t>(indicator)
                            ? std::strlen(buffer)
                            : static_cast<size_t>(indicator));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

enum class Rows { Done, Truncated, Failed };

// Reads every row of a statement that has result columns into out.
Rows read_rows(SQLHSTMT stmt, SQLSMALLINT columns, std::vector<char>& buffer, std::string* out) {
  std::string row;
  for (int n = 0;; ++n) {
    SQLRETURN r = SQLFetch(stmt);
    if (r == SQL_NO_DATA) return Rows::Done;
    if (!ok(r)) return Rows::Failed;
    row.clear();
    if (n > 0) row += '\r';
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
      SQLLEN indicator = 0;
      buffer[0] = '\0';
      r = SQLGetData(stmt, c, SQL_C_CHAR, buffer.data(), kValueBuffer, &indicator);
      if (!ok(r)) return Rows::Failed;
      // A value that does not fit the buffer would arrive cut.
      if (indicator == SQL_NO_TOTAL || indicator >= kValueBuffer) return Rows::Truncated;
      if (c > 1) row += '\t';
      row += field_text(buffer.data(), indicator);
    }
    if (out->size() + row.size() + 1 > kResultMax) return Rows::Truncated;
    *out += row;
  }
}

uint32_t text_block(const std::string& text) {
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, text.size() + 1);
  char* p = static_cast<char*>(win::GlobalLock(h));
  if (!p) {
    if (h) win::GlobalFree(h);
    return 0;
  }
  std::memcpy(p, text.c_str(), text.size() + 1);
  win::GlobalUnlock(h);
  return h.v;
}

}  // namespace

EXPORT win::BOOL DllMain(win::HINSTANCE, win::DWORD reason, void*) {
  if (reason == win::DLL_PROCESS_ATTACH) g_count = 0;
  return win::TRUE;
}

// A connection handle, or 0 (the error variable says why, but when 100
// connections are open already or the variable's name is longer than 63
// characters, which no record can hold).
EXPORT uint32_t ODBCOpen(int32_t window_handle, const char* variable, const char* database, const char* user,
                         const char* password) {
  if (g_count >= kMaxConnections) return 0;
  if (!variable || std::strlen(variable) > kVariableMax) return 0;
  const uint32_t window = static_cast<uint32_t>(window_handle);
  win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, sizeof(Connection));
  auto* c = static_cast<Connection*>(block ? win::GlobalLock(block) : nullptr);
  if (!c) {
    if (block) win::GlobalFree(block);
    post_error(window, variable, kNoRecord);
    return 0;
  }
  c->window = window;
  std::memcpy(c->error_variable, variable, std::strlen(variable) + 1);
  auto fail = [&] {
    win::GlobalUnlock(block);
    win::GlobalFree(block);
    return 0u;
  };
  if (!ok(SQLAllocEnv(&c->env))) {
    post_error(window, variable, kNoEnvironment);
    return fail();
  }
  if (!ok(SQLAllocConnect(c->env, &c->dbc))) {
    post_odbc_error(window, variable, c->env, SQL_NULL_HDBC, SQL_NULL_HSTMT);
    SQLFreeEnv(c->env);
    return fail();
  }
  auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s ? s : "")); };
  auto length = [](const char* s) { return static_cast<SQLSMALLINT>(s ? std::strlen(s) : 0); };
  if (!ok(SQLConnect(c->dbc, text(database), length(database), text(user), length(user), text(password),
                     length(password)))) {
    post_odbc_error(window, variable, c->env, c->dbc, SQL_NULL_HSTMT);
    SQLFreeConnect(c->dbc);
    SQLFreeEnv(c->env);
    return fail();
  }
  win::GlobalUnlock(block);
  g_open[g_count++] = block.v;
  post_error(window, variable, "");
  return block.v;
}

// The rows as one text in a new movable block, or 0 after an error.
EXPORT uint32_t ODBCExecute(uint32_t handle, const char* sql) {
  if (slot_of(handle) < 0) return 0;
  Locked rec(handle);
  Connection* c = rec.c;
  if (!c) return 0;
  const char* var = c->error_variable;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!ok(SQLAllocStmt(c->dbc, &stmt))) {
    post_odbc_error(c->window, var, c->env, c->dbc, SQL_NULL_HSTMT);
    return 0;
  }
  auto fail = [&] {
    post_odbc_error(c->window, var, c->env, c->dbc, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return 0u;
  };
  const std::string statement = sql ? sql : "";
  SQLRETURN r = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement.c_str())),
                              static_cast<SQLINTEGER>(statement.size()));
  // A searched change that touched no row has nothing to say.
  if (!ok(r) && r != SQL_NO_DATA) return fail();
  SQLSMALLINT columns = 0;
  if (!ok(SQLNumResultCols(stmt, &columns))) return fail();
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
    SQLCHAR name[64];
    SQLSMALLINT name_length = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    if (!ok(SQLDescribeCol(stmt, i, name, sizeof name, &name_length, &type, &size, &scale, &nullable)))
      return fail();
  }
  std::string result;
  Rows rows = Rows::Done;
  if (columns > 0) {
    std::vector<char> buffer;
    try {
      buffer.resize(static_cast<size_t>(kValueBuffer));
    } catch (const std::bad_alloc&) {
      post_error(c->window, var, kNoBuffer);
      SQLFreeStmt(stmt, SQL_DROP);
      return 0;
    }
    rows = read_rows(stmt, columns, buffer, &result);
    if (rows == Rows::Failed) return fail();
  }
  if (!ok(SQLFreeStmt(stmt, SQL_DROP))) {
    post_odbc_error(c->window, var, c->env, c->dbc, stmt);
    return 0;
  }
  if (!ok(SQLTransact(c->env, c->dbc, SQL_COMMIT))) {
    post_odbc_error(c->window, var, c->env, c->dbc, SQL_NULL_HSTMT);
    return 0;
  }
  const uint32_t block = text_block(result);
  if (!block) {
    post_error(c->window, var, kNoBuffer);
    return 0;
  }
  post_error(c->window, var, rows == Rows::Truncated ? kTruncated : "");
  return block;
}

EXPORT void ODBCClose(uint32_t handle) {
  const int slot = slot_of(handle);
  if (slot < 0) return;
  {
    Locked rec(handle);
    if (Connection* c = rec.c) {
      if (!ok(SQLDisconnect(c->dbc)))
        post_odbc_error(c->window, c->error_variable, c->env, c->dbc, SQL_NULL_HSTMT);
      if (!ok(SQLFreeConnect(c->dbc)))
        post_odbc_error(c->window, c->error_variable, c->env, c->dbc, SQL_NULL_HSTMT);
      if (!ok(SQLFreeEnv(c->env)))
        post_odbc_error(c->window, c->error_variable, c->env, SQL_NULL_HDBC, SQL_NULL_HSTMT);
      post_error(c->window, c->error_variable, "");
    }
  }
  win::GlobalFree(win::HGLOBAL(handle));
  for (int i = slot; i + 1 < g_count; ++i) g_open[i] = g_open[i + 1];
  --g_count;
}
