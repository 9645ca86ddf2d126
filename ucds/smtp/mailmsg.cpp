// The mail message model.
#include "ucds/smtp/mailmsg.h"

#include <algorithm>
#include <cctype>

#include "ucds/smtp/mailutil.h"
#include "win/kernel.h"
#include "win/registry.h"

namespace smtp {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Control characters and blanks off both ends.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool starts_with_nocase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

bool is_continuation(const std::string& line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

std::string with_colon(const std::string& name) {
  return !name.empty() && name.back() == ':' ? name : name + ":";
}

// Blanks off both ends, then every leading and trailing double quote.
std::string strip(const std::string& s) {
  std::string t = trim(s);
  size_t b = 0, e = t.size();
  while (b < e && t[b] == '"') ++b;
  while (e > b && t[e - 1] == '"') --e;
  return trim(t.substr(b, e - b));
}

std::string short_name(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string short_text(const std::string& s) {
  return s.size() > kShortText ? s.substr(0, kShortText) : s;
}

bool TpxMailAddress::Edit(win::HWND owner) {
  TMailAddressDlg dlg;
  dlg.SetAddress(*this);
  if (!dlg.ShowModal(owner)) return false;
  Assign(dlg.Address());
  return true;
}

TpxMailAddress ParseAddress(const std::string& text) {
  TpxMailAddress a;
  const size_t lt = text.find('<');
  if (lt != std::string::npos) {
    const size_t gt = text.find('>', lt + 1);
    if (gt == std::string::npos) throw Exception(text_or(SMTP_BAD_ADDRESS, "Unable to parse email address"));
    a.SetAddress(strip(text.substr(lt + 1, gt - lt - 1)));
    a.SetName(strip(text.substr(0, lt) + text.substr(gt + 1)));
    return a;
  }
  const size_t paren = text.find('(');
  if (paren != std::string::npos) {
    a.SetAddress(strip(text.substr(0, paren)));
    std::string after = text.substr(paren + 1);
    // The text's last character is the closing parenthesis.
    if (!after.empty()) after.pop_back();
    a.SetName(strip(after));
    return a;
  }
  a.SetAddress(trim(text));
  return a;
}

TpxMailAddress& TpxAddressList::AddAddress(const std::string& address, const std::string& name) {
  items_.push_back(std::make_unique<TpxMailAddress>(address, name));
  return *items_.back();
}

void TpxAddressList::Assign(const TpxAddressList& o) {
  std::vector<std::unique_ptr<TpxMailAddress>> copy;
  for (const auto& a : o.items_) copy.push_back(std::make_unique<TpxMailAddress>(a->Address(), a->Name()));
  items_ = std::move(copy);
}

const char* EncodingName(unsigned char encoding) {
  switch (encoding) {
    case TpxAttItem::enc7Bit:
      return "7 bit";
    case TpxAttItem::encQuotedPrintable:
      return "Quoted-Printable";
    default:
      return "Base64";
  }
}

std::string ContentTypeOfFile(const std::string& name) {
  const std::string base = short_name(name);
  const size_t dot = base.rfind('.');
  std::string type;
  if (dot != std::string::npos) {
    win::HKEY key{};
    if (win::RegOpenKeyExA(win::HKEY_CLASSES_ROOT, base.substr(dot).c_str(), 0, win::KEY_READ, &key) ==
        win::ERROR_SUCCESS) {
      char buf[256] = {};
      win::DWORD size = sizeof buf, kind = 0;
      if (win::RegQueryValueExA(key, "Content Type", nullptr, &kind, reinterpret_cast<win::BYTE*>(buf),
                                &size) == win::ERROR_SUCCESS)
        type = buf;
      win::RegCloseKey(key);
    }
  }
  return type.empty() ? std::string("application/octet-stream") : type;
}

void TpxAttItem::SetFileName(const std::string& name) {
  file_name_ = short_text(name);
  if (file_name_.empty()) return;
  content_type_ = short_text(ContentTypeOfFile(file_name_));
  const std::string u = upper(content_type_);
  if (u == "TEXT/PLAIN" || u == "TEXT/RTF" || u == "TEXT/HTML") {
    Encoding = encQuotedPrintable;
  } else if (u == "MESSAGE/RFC822") {
    Encoding = enc7Bit;
  } else {
    Encoding = encBase64;
  }
}

std::string TpxAttItem::ShortName() const {
  return short_name(file_name_);
}

void TpxAttItem::Assign(const TpxAttItem& o) {
  Data.Data = o.Data.Data;
  Data.Seek(0);
  content_type_ = o.content_type_;
  Encoding = o.Encoding;
  file_name_ = o.file_name_;
}

TpxAttItem& TpxAttList::Add() {
  items_.push_back(std::make_unique<TpxAttItem>());
  return *items_.back();
}

void TpxAttList::Assign(const TpxAttList& o) {
  std::vector<std::unique_ptr<TpxAttItem>> copy;
  for (const auto& a : o.items_) {
    copy.push_back(std::make_unique<TpxAttItem>());
    copy.back()->Assign(*a);
  }
  items_ = std::move(copy);
}

// ---------------------------------------------------------------------------
// Header lines

std::string TpxHeaders::GetFieldValue(const std::string& name) const {
  const std::string key = with_colon(name);
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (!starts_with_nocase(Lines[i], key)) continue;
    // The name, its colon and the blank after it.
    std::string value = trim(Lines[i].substr(std::min(Lines[i].size(), key.size() + 1)));
    for (size_t k = i + 1; k < Lines.size() && is_continuation(Lines[k]); ++k) value += " " + trim(Lines[k]);
    const std::string u = upper(key);
    if (u == "CONTENT-TYPE:" || u == "X-UIDL:") return value;
    return DecodeEncodedWords(value);
  }
  return std::string();
}

void TpxHeaders::GetFieldList(const std::string& name, std::vector<std::string>* list) const {
  list->clear();
  std::string key = name;
  if (!key.empty() && key.back() == ':') key.pop_back();
  for (size_t i = 0; i < Lines.size(); ++i) {
    const std::string& line = Lines[i];
    const size_t colon = line.find(':');
    // The field's own name, not one that merely begins with it.
    if (colon == std::string::npos || is_continuation(line) || !starts_with_nocase(line, key) ||
        trim(line.substr(0, colon)).size() != key.size())
      continue;
    std::string value = line.substr(std::min(line.size(), colon + 2));
    if (colon + 1 < line.size() && line[colon + 1] != ' ' && line[colon + 1] != '\t')
      value = line.substr(colon + 1);
    for (size_t k = i + 1; k < Lines.size() && is_continuation(Lines[k]); ++k) value += " " + trim(Lines[k]);
    bool quoted = false;
    std::string item;
    auto flush = [&] {
      const std::string t = DecodeEncodedWords(trim(item));
      if (!t.empty()) list->push_back(t);
      item.clear();
    };
    for (char c : value) {
      if (c == '"') quoted = !quoted;
      if (c == ',' && !quoted) {
        flush();
      } else {
        item += c;
      }
    }
    flush();
  }
}

void TpxHeaders::DeleteField(const std::string& name) {
  const std::string key = with_colon(name);
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (!starts_with_nocase(Lines[i], key)) continue;
    size_t e = i + 1;
    while (e < Lines.size() && is_continuation(Lines[e])) ++e;
    Lines.erase(Lines.begin() + static_cast<long>(i), Lines.begin() + static_cast<long>(e));
    return;
  }
}

// ---------------------------------------------------------------------------
// Messages

TpxCustomMessage::TpxCustomMessage() = default;

TpxCustomMessage::~TpxCustomMessage() {
  for (const std::string& f : TempFiles) win::DeleteFileA(f.c_str());
}

void TpxCustomMessage::SetAttachments(const TpxAttList& list) {
  attachments_.Assign(list);
  content_type_ = attachments_.Count() == 0 ? "text/plain" : "multipart/mixed";
}

void TpxCustomMessage::SetContentType(const std::string& v) {
  content_type_ = lower(short_text(v));
}

std::string TpxCustomMessage::ContentType() {
  const int n = attachments_.Count();
  std::string type;
  bool all_alt = n > 0;
  for (int i = 0; i < n; ++i) {
    if (lower(attachments_.Items(i).ShortName()).rfind("_alt.", 0) != 0) all_alt = false;
  }
  if (Encoding == meUU) {
    type.clear();
  } else if (all_alt) {
    type = "multipart/alternative";
  } else if (n == 1 && Body.empty() && lower(attachments_.Items(0).ShortName()) == "_rtfbody.rtf") {
    type = "text/rtf";
  } else if (n == 1 && Body.empty() && lower(attachments_.Items(0).ShortName()) == "_htmbody.htm") {
    type = "text/html";
  } else if (Body.empty()) {
    type = n == 1 ? attachments_.Items(0).ContentType() : n == 0 ? "text/plain" : "multipart/mixed";
  } else if (n > 0) {
    type = "multipart/mixed";
  } else {
    type = content_type_.empty() ? "text/plain" : content_type_;
  }
  content_type_ = type;
  return type;
}

void TpxCustomMessage::Validate() const {
  if (Sender.Address().empty())
    throw EMessageError(text_or(SMTP_SENDER_REQUIRED, "The address of sender is required"));
}

void TpxCustomMessage::Clear() {
  Body.clear();
  attachments_.Clear();
  Sender.Clear();
  Headers.Lines.clear();
  subject_.clear();
  Encoding = meMIME;
  CharSet = csUSASCII;
  content_type_.clear();
}

void TpxCustomMessage::Assign(TpxCustomMessage& o) {
  if (&o == this) return;
  Sender.Assign(o.Sender);
  subject_ = o.subject_;
  Encoding = o.Encoding;
  CharSet = o.CharSet;
  Headers = o.Headers;
  Body = o.Body;
  SetAttachments(o.attachments_);
  content_type_ = o.ContentType();
  Tag = o.Tag;
}

void TpxMessage::Validate() const {
  TpxCustomMessage::Validate();
  for (const TpxAddressList* list : {&Recipients, &CC, &BCC}) {
    for (int i = 0; i < list->Count(); ++i) {
      if (!list->Items(i).Address().empty()) return;
    }
  }
  throw EMessageError(text_or(SMTP_RECIPIENT_REQUIRED, "At least one Recipient, CC or BCC must be entered"));
}

void TpxMessage::Clear() {
  TpxCustomMessage::Clear();
  Recipients.Clear();
  CC.Clear();
  BCC.Clear();
}

void TpxMessage::ReadHeaders(const TpxHeaders& h) {
  Sender.Assign(ParseAddress(h.GetFieldValue("From")));
  std::vector<std::string> items;
  const std::pair<const char*, TpxAddressList*> lists[] = {{"TO", &Recipients}, {"CC", &CC}, {"BCC", &BCC}};
  for (const auto& [name, list] : lists) {
    h.GetFieldList(name, &items);
    for (const std::string& t : items) {
      TpxMailAddress a = ParseAddress(t);
      list->AddAddress(a.Address(), a.Name());
    }
  }
  const std::string subject = h.GetFieldValue("Subject");
  if (!subject.empty()) SetSubject(subject);
  const std::string prio = h.GetFieldValue("X-Priority");
  Priority = prio == "1" ? ptHigh : prio == "5" ? ptLow : ptNormal;
  ReturnReceipt = !h.GetFieldValue("Return-receipt-to").empty();
  Headers = h;
}

void TpxMessage::Assign(TpxCustomMessage& other) {
  if (auto* m = dynamic_cast<TpxMessage*>(&other)) {
    Recipients.Assign(m->Recipients);
    CC.Assign(m->CC);
    BCC.Assign(m->BCC);
    Priority = m->Priority;
    ReturnReceipt = m->ReturnReceipt;
  }
  TpxCustomMessage::Assign(other);
}

void TpxArticle::Validate() const {
  TpxCustomMessage::Validate();
  if (NewsGroups.empty())
    throw EMessageError(text_or(SMTP_NEWSGROUP_REQUIRED, "Newsgroup header is required"));
  if (subject_.empty()) throw EMessageError(text_or(SMTP_SUBJECT_REQUIRED, "Subject header is required"));
}

void TpxArticle::Clear() {
  TpxCustomMessage::Clear();
  NewsGroups.clear();
}

void TpxArticle::ReadHeaders(const TpxHeaders& h) {
  Sender.Assign(ParseAddress(h.GetFieldValue("FROM")));
  Path = h.GetFieldValue("PATH");
  NewsGroups = h.GetFieldValue("NEWSGROUPS");
  MessageId = h.GetFieldValue("MESSAGE-ID");
  const std::string subject = h.GetFieldValue("Subject");
  if (!subject.empty()) SetSubject(subject);
  Headers = h;
}

void TpxArticle::Assign(TpxCustomMessage& other) {
  if (auto* a = dynamic_cast<TpxArticle*>(&other)) NewsGroups = a->NewsGroups;
  TpxCustomMessage::Assign(other);
}

}  // namespace smtp
