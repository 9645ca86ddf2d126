// Sending a piece or library by simple mail.
#include "host/mail.h"

#include <string>

#include "fileops/cltable.h"
#include "fileops/clwin.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "frame/wnd_w.h"
#include "shell/cmddisp.h"
#include "store/ndworld.h"
#include "win/mapi.h"

namespace {

constexpr int kMsgSaveFirst = 233;
constexpr int kMsgNotSent = 234;
constexpr int kAnswerSave = 1;
constexpr int kCourse = 1;
constexpr int kLibrary = 2;

std::string text_of(const FilePath* path, bool full) {
  char text[FSP_BUFFER] = {};
  if (path) {
    if (full)
      fsp_get_full_text(path, text, sizeof text);
    else
      fsp_get_name(path, text, sizeof text);
  }
  return text;
}

}  // namespace

MailSender::~MailSender() {
  if (module_) win::FreeLibrary(module_);
  if (owns_path_) fsp_free(path_);
}

void MailSender::SetFile(FilePath* path, int file, bool owned) {
  if (owns_path_) fsp_free(path_);
  path_ = path;
  file_ = file;
  owns_path_ = owned;
}

void MailSender::ReportError(int code) {
  int variant = 8;
  switch (code) {
    case MAIL_NOT_SET_UP:
      variant = 1;
      break;
    case MAIL_NO_LIBRARY:
      variant = 2;
      break;
    case MAIL_NO_FUNCTION:
      variant = 3;
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      variant = code + 2;
      break;
    default:
      break;
  }
  show_message(kMsgNotSent, variant, static_cast<unsigned long>(code));
}

win::HMODULE MailSender::Open() {
  mapi_setting_ = win::GetProfileIntA("MAIL", "MAPI", 0);
  if (mapi_setting_ && !module_) module_ = win::LoadLibraryA("MAPI32.DLL");
  return module_;
}

int MailSender::Send() {
  if (!mapi_setting_) return MAIL_NOT_SET_UP;
  if (!module_) return MAIL_NO_LIBRARY;
  auto send = reinterpret_cast<win::MAPISENDDOCUMENTS>(win::GetProcAddress(module_, "MAPISendDocuments"));
  if (!send) return MAIL_NO_FUNCTION;
  std::string paths = text_of(path_, true), names = text_of(path_, false);
  char delimiter[] = ";";
  return static_cast<int>(send(0, delimiter, paths.data(), names.data(), 0));
}

void CurrentFileMailSender::Prepare() {
  const win::HWND top = wnd_top_child();
  if (top && cl_is_library_window(top)) {
    const int file = cl_window_file_id(top);
    SetFile(cl_open_file_new_path(cl_find_open_file(file)), file, true);
  } else if (open_piece_is_open()) {
    SetFile(open_current_piece().path, open_current_piece().file, false);
  }
  Open();
}

int CurrentFileMailSender::SendFile() {
  if (path_ && module_ && file_ && (nd_file_is_changed(file_) || nd_file_is_untitled(file_))) {
    const bool library = file_ != open_current_piece().file;
    if (show_message(kMsgSaveFirst, library ? kLibrary : kCourse) != kAnswerSave) return 1;
    int accepted = 1;
    if (!cmd_save(false, &accepted) || !accepted) return 1;
    // A saved library may have taken a path of its own.
    if (library) {
      SetFile(cl_open_file_new_path(cl_find_open_file(file_)), file_, true);
    } else {
      SetFile(open_current_piece().path, open_current_piece().file, false);
    }
  }
  const int result = Send();
  if (result != 0 && result != 1) ReportError(result);
  return result;
}

int mail_send_command() {
  CurrentFileMailSender sender;
  sender.Prepare();
  sender.SendFile();
  return 1;
}
