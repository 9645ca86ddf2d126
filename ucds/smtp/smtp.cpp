// The mail library's module and its four functions: whether Windows Sockets
// is there, the Open dialog for a text file's name, sending one plain-text
// message whose outcome goes to a variable the piece names, and the About
// box. Start-up takes the process's Windows Sockets binding and points the
// texts at the library's string table; shut-down lets Windows Sockets go.
//
// The exchange with the server has no TLS and no authentication: the
// message goes in the clear, and nothing is kept or logged.
#include <cstring>
#include <string>
#include <vector>

#include "host/ucdtypes.h"
#include "ucds/smtp/kwsocket.h"
#include "ucds/smtp/mailsmtp.h"
#include "win/dialogs.h"
#include "win/kernel.h"
#include "win/user.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char kSent[] = "Message sent";
constexpr char kCancelled[] = "Error. Operation cancelled";
constexpr size_t kVariableMax = 255;
constexpr int kAboutDialog = 1001;

// Sets the named host variable (a global one, not created when missing) to
// the text; true when the host took it.
bool PostVariable(const char* name, const char* text, uint32_t window) {
  if (!window) return false;
  UcdVarRequest r{};
  r.name = name;
  r.title = nullptr;
  r.icon = 0;
  r.flags = 0;
  r.value.form = UCD_FORM_STRING;
  r.value.text = text;
  return win::SendMessageA(win::HWND(window), UCD_HM_SET_VARIABLE, 0, reinterpret_cast<win::LPARAM>(&r)) == 0;
}

// What the form holds: the message and the client linked to it, with the
// handlers that report to the variable of the call under way.
struct MainForm {
  smtp::TpxMessage MailMessage;
  smtp::TpxSMTP SMTP;
  MainForm() {
    MailMessage.SetContentType("text/plain");
    MailMessage.ReturnReceipt = false;
    SMTP.DefaultPort = 25;
    SMTP.MailMessage = &MailMessage;
  }
};

// The call under way: a second qzSend while the first waits (from a timer
// the waits let run) must leave it alone.
struct Call {
  bool busy = false;
  uint32_t window = 0;
  char variable[kVariableMax + 1] = {};
} g_call;

std::vector<std::string> split_lines(const char* body) {
  std::vector<std::string> lines;
  std::string line;
  for (const char* p = body; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      lines.push_back(line);
      line.clear();
      if (*p == '\r' && p[1] == '\n') ++p;
    } else {
      line += *p;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

const char* text_of(const char* s) {
  return s ? s : "";
}

intptr_t about_proc(win::HWND dialog, win::UINT msg, win::WPARAM wp, win::LPARAM) {
  if (msg == win::WM_INITDIALOG) return win::TRUE;
  if (msg == win::WM_COMMAND && ((wp & 0xFFFF) == win::IDOK || (wp & 0xFFFF) == win::IDCANCEL)) {
    win::EndDialog(dialog, win::IDOK);
    return win::TRUE;
  }
  return win::FALSE;
}

}  // namespace

EXPORT win::BOOL DllMain(win::HINSTANCE self, win::DWORD reason, void*) {
  if (reason == win::DLL_PROCESS_ATTACH) {
    smtp::set_text_module(self);
    smtp::Winsock();
  } else if (reason == win::DLL_PROCESS_DETACH) {
    // A program that links the components itself shares their state with
    // the library: its texts go back to the program's own table.
    if (smtp::text_module().v == self.v) smtp::set_text_module(win::HINSTANCE());
    smtp::Winsock().Unload();
  }
  return win::TRUE;
}

EXPORT int16_t qzHasWinsock() {
  return smtp::TkwSocket::WinsockAvailable() ? 1 : 0;
}

// The chosen file's full path, or "0" when the dialog is cancelled, as a
// movable block the host takes over.
EXPORT uint32_t qzImportText(const char* title) {
  char file[1024] = {};
  win::OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = "txt";
  const std::string result = win::GetOpenFileNameA(&ofn) ? std::string(file) : std::string("0");
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, result.size() + 1);
  char* p = h ? static_cast<char*>(win::GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) win::GlobalFree(h);
    return 0;
  }
  std::memcpy(p, result.c_str(), result.size() + 1);
  win::GlobalUnlock(h);
  return static_cast<uint32_t>(h.v);
}

EXPORT int16_t qzSend(const UcdHostBlock* block, const char* server, const char* from, const char* to,
                      const char* subject, const char* body, const char* variable) {
  const uint32_t window = block ? block->window : 0;
  const char* name = text_of(variable);
  // A name the buffer cannot hold, or a call while another waits: refused
  // without touching the call under way.
  if (g_call.busy || std::strlen(name) > kVariableMax) {
    PostVariable(name, kCancelled, window);
    return 0;
  }
  g_call.busy = true;
  g_call.window = window;
  std::strcpy(g_call.variable, name);
  PostVariable(g_call.variable, "", window);
  int16_t result = 0;
  {
    MainForm form;
    form.SMTP.OnError = [](smtp::TkwSocket*, std::string&) {
      PostVariable(g_call.variable, kCancelled, g_call.window);
    };
    form.SMTP.OnMailSent = [](smtp::TpxSMTP*) { PostVariable(g_call.variable, kSent, g_call.window); };
    smtp::TpxMessage& m = form.MailMessage;
    m.Sender.SetAddress(text_of(from));
    m.Recipients.Clear();
    m.Recipients.AddAddress(text_of(to), "");
    m.SetSubject(text_of(subject));
    m.Body = split_lines(text_of(body));
    // Texts of the piece (often a learner's) must not steer the server: a
    // line break would end a command or header early, and what follows
    // would be read as one of its own.
    const std::string server_text = text_of(server);
    const bool unsafe = smtp::HasLineBreak(server_text) || !smtp::EnvelopeProblem(m, {}).empty();
    if (unsafe || !smtp::TkwSocket::WinsockAvailable()) {
      PostVariable(g_call.variable, kCancelled, window);
    } else {
      try {
        form.SMTP.SetWinsockLoaded(true);
        form.SMTP.Server = server_text;
        form.SMTP.Send();
        result = 1;
      } catch (const std::exception&) {
        PostVariable(g_call.variable, kCancelled, window);
      }
    }
  }
  g_call = Call();
  return result;
}

EXPORT int16_t qzAbout() {
  const intptr_t r = win::DialogBoxParamA(smtp::text_module(), win::MAKEINTRESOURCE(kAboutDialog),
                                          win::HWND(), &about_proc, 0);
  return r == -1 ? 0 : 1;
}
