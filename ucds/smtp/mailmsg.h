// The mail message model: addresses and their lists, attachments, raw
// header lines, and the message and news article with the choices that
// steer the encoder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ucds/smtp/kwsocket.h"
#include "ucds/smtp/mailcode.h"

namespace smtp {

class EMessageError : public Exception {
  using Exception::Exception;
};

// Texts of the model are at most this long (longer ones are cut).
constexpr size_t kShortText = 255;
std::string short_text(const std::string& s);

class TpxMailAddress {
 public:
  TpxMailAddress() = default;
  TpxMailAddress(const std::string& address, const std::string& name) {
    SetAddress(address);
    SetName(name);
  }
  virtual ~TpxMailAddress() = default;
  const std::string& Name() const { return name_; }
  const std::string& Address() const { return address_; }
  void SetName(const std::string& v) { name_ = short_text(v); }
  void SetAddress(const std::string& v) { address_ = short_text(v); }
  void Assign(const TpxMailAddress& o) {
    name_ = o.name_;
    address_ = o.address_;
  }
  void Clear() {
    name_.clear();
    address_.clear();
  }
  // Shows the address dialog over a copy; OK takes its values.
  virtual bool Edit(win::HWND owner = win::HWND());

 private:
  std::string name_, address_;
};

// "Name <address>", "address (Name)" or a bare address; raises "Unable to
// parse email address" for a "<" without a ">" after it.
TpxMailAddress ParseAddress(const std::string& text);

class TpxAddressList {
 public:
  TpxAddressList() = default;
  TpxAddressList(const TpxAddressList& o) { Assign(o); }
  TpxAddressList& operator=(const TpxAddressList& o) {
    if (this != &o) Assign(o);
    return *this;
  }
  int Count() const { return static_cast<int>(items_.size()); }
  TpxMailAddress& Items(int i) { return *items_.at(static_cast<size_t>(i)); }
  const TpxMailAddress& Items(int i) const { return *items_.at(static_cast<size_t>(i)); }
  void Add(std::unique_ptr<TpxMailAddress> a) { items_.push_back(std::move(a)); }
  TpxMailAddress& AddAddress(const std::string& address, const std::string& name);
  void Clear() { items_.clear(); }
  void Assign(const TpxAddressList& o);

 private:
  std::vector<std::unique_ptr<TpxMailAddress>> items_;
};

class TpxAttItem {
 public:
  enum : unsigned char { enc7Bit = 0, encBase64 = 1, encQuotedPrintable = 2 };
  TMemoryStream Data;
  const std::string& FileName() const { return file_name_; }
  // Also sets the content type (by the extension's registry entry) and the
  // encoding it calls for.
  void SetFileName(const std::string& name);
  const std::string& ContentType() const { return content_type_; }
  void SetContentType(const std::string& v) { content_type_ = short_text(v); }
  unsigned char Encoding = encBase64;
  // The name given in the message: the part after the last backslash or
  // slash.
  std::string ShortName() const;
  void Assign(const TpxAttItem& o);

 private:
  std::string file_name_, content_type_;
};

// The encoding name written after "Content-Transfer-Encoding: ".
const char* EncodingName(unsigned char encoding);
// The content type the registry gives a file's extension.
std::string ContentTypeOfFile(const std::string& name);

class TpxAttList {
 public:
  TpxAttList() = default;
  TpxAttList(const TpxAttList& o) { Assign(o); }
  TpxAttList& operator=(const TpxAttList& o) {
    if (this != &o) Assign(o);
    return *this;
  }
  int Count() const { return static_cast<int>(items_.size()); }
  TpxAttItem& Items(int i) { return *items_.at(static_cast<size_t>(i)); }
  const TpxAttItem& Items(int i) const { return *items_.at(static_cast<size_t>(i)); }
  TpxAttItem& Add();
  void Add(std::unique_ptr<TpxAttItem> item) { items_.push_back(std::move(item)); }
  void Clear() { items_.clear(); }
  void Assign(const TpxAttList& o);

 private:
  std::vector<std::unique_ptr<TpxAttItem>> items_;
};

// Raw header lines, continuation lines as entries of their own.
class TpxHeaders {
 public:
  std::vector<std::string> Lines;
  // The first field of that name (":" added unless there), unfolded and
  // trimmed; encoded words decoded except in Content-Type and X-UIDL.
  std::string GetFieldValue(const std::string& name) const;
  // Every field whose name begins with `name`, split at commas outside
  // double quotes, each item trimmed and decoded.
  void GetFieldList(const std::string& name, std::vector<std::string>* list) const;
  void DeleteField(const std::string& name);
};

enum TMsgEncoding { meMIME, meUU };
enum TCharSet { csUSASCII, csISO8859 };
enum TPriority { ptLow, ptNormal, ptHigh };

class TpxCustomMessage {
 public:
  TpxCustomMessage();
  virtual ~TpxCustomMessage();
  TpxCustomMessage(const TpxCustomMessage&) = delete;
  TpxCustomMessage& operator=(const TpxCustomMessage&) = delete;

  TpxMailAddress Sender;
  TMsgEncoding Encoding = meMIME;
  TCharSet CharSet = csUSASCII;
  TpxHeaders Headers;
  std::vector<std::string> Body;
  std::string Tag;
  // Files the decoder's attachments left; deleted with the message.
  std::vector<std::string> TempFiles;

  const std::string& Subject() const { return subject_; }
  void SetSubject(const std::string& v) { subject_ = short_text(v); }
  const TpxAttList& Attachments() const { return attachments_; }
  TpxAttList& Attachments() { return attachments_; }
  // Copies of the given items; the stored type follows (mixed or plain).
  void SetAttachments(const TpxAttList& list);
  // The effective content type, computed from the body and attachments.
  std::string ContentType();
  void SetContentType(const std::string& v);

  virtual void Validate() const;
  virtual void EncodeTo(TStream& stream) = 0;
  virtual void Clear();
  virtual void ReadHeaders(const TpxHeaders& headers) = 0;
  virtual void Assign(TpxCustomMessage& other);

 protected:
  std::string subject_;
  TpxAttList attachments_;
  std::string content_type_ = "text/plain";
};

class TpxMessage : public TpxCustomMessage {
 public:
  TpxAddressList Recipients, CC, BCC;
  bool ReturnReceipt = false;
  TPriority Priority = ptNormal;

  void Validate() const override;
  void EncodeTo(TStream& stream) override;
  void Clear() override;
  void ReadHeaders(const TpxHeaders& headers) override;
  void Assign(TpxCustomMessage& other) override;
};

class TpxArticle : public TpxCustomMessage {
 public:
  std::string NewsGroups, MessageId, Path;

  void Validate() const override;
  void EncodeTo(TStream& stream) override;
  void Clear() override;
  void ReadHeaders(const TpxHeaders& headers) override;
  void Assign(TpxCustomMessage& other) override;
};

}  // namespace smtp
