// The transfer codings the mail encoder and decoder share: base64 and
// uuencode lines, quoted-printable text, and RFC 2047 encoded words in
// header values. Failures raise smtp::Exception with the library's texts.
#pragma once

#include <string>
#include <vector>

#include "ucds/smtp/kwsocket.h"

namespace smtp {

// The numbers of the message model's and the codings' texts.
enum : win::UINT {
  SMTP_BAD_ADDRESS = 57013,
  SMTP_SENDER_REQUIRED = 57014,
  SMTP_RECIPIENT_REQUIRED = 57015,
  SMTP_NEWSGROUP_REQUIRED = 57016,
  SMTP_SUBJECT_REQUIRED = 57017,
  SMTP_INVALID_CHARACTER = 57018,
  SMTP_PARAGRAPH_TOO_LARGE = 57019,
};

// The library's text `id`, or `fallback` when the table has none.
std::string text_or(win::UINT id, const char* fallback);

// Lets the thread's message queue run once (what is waiting now). The
// codings call it every few kilobytes, not every byte.
void pump_queue();

// Base64 (RFC 2045 alphabet) of `n` bytes, padded with "=" to whole groups:
// 57 bytes give one 76-character line.
std::string EncodeBase64Line(const char* data, size_t n);
// The same characters appended to `text`.
void AppendBase64(const char* data, size_t n, std::string* text);
// Groups of four characters give three bytes; each trailing "=" takes one
// byte off the end. Anything outside the alphabet raises "Invalid
// Character". The result is cut to `limit` bytes.
std::string DecodeBase64(const std::string& text, size_t limit = 255);

// One uuencoded line of up to 45 bytes: the count character, then four
// characters per three bytes, unpadded (value 0 is the grave accent).
std::string EncodeUULine(const char* data, size_t n);
// "!" to "_", the grave accent and the space are the alphabet; the result
// is cut to the count its first character gives.
std::string DecodeUULine(const std::string& line);
// A "begin NNN name" line.
bool IsUUBegin(const std::string& line);
std::string UUFileName(const std::string& line);

// Quoted-printable text. Encode cuts each paragraph of the data into pieces
// of at most 65 source bytes (at a space where one is near the end), soft
// breaks all but the last, and escapes control bytes, "=", bytes of 128 and
// over and a blank that would end a line. Paragraphs end at CR LF, CR or
// LF. A paragraph over 24,575 bytes raises "Paragraph is too large".
class TQuotedPrintable {
 public:
  static constexpr size_t kParagraphMax = 24575;
  static void Encode(const std::string& data, std::vector<std::string>* lines);
  // The same lines appended to `text`, each followed by CR LF.
  static void EncodeText(const std::string& data, std::string* text);
  // Lines to bytes: escapes decoded, a line ending in a raw "=" continues
  // the paragraph, every other line ends with CR LF (unless its last byte
  // is 26).
  static std::string Decode(const std::vector<std::string>& lines);
};

// One quoted-printable text (of at most 255 characters) decoded, without a
// line end.
std::string DecodeQPWord(const std::string& text);

// A header value with its RFC 2047 encoded words decoded (character set
// ignored), at most 255 characters. The blank between two adjacent encoded
// words goes; "_" is a space inside Q words only.
std::string DecodeEncodedWords(const std::string& value);

// The subject as RFC 2047 B words in `charset` (folded lines joined by
// CR LF and a space), never splitting a double-byte character of
// `code_page`; the text itself when it is all ASCII.
std::string EncodeHeaderWords(const std::string& value, const std::string& charset, win::UINT code_page);

// The MIME charset name of an ANSI code page ("windows-1252", "Shift_JIS").
std::string CharsetOfCodePage(win::UINT code_page);

bool HasHighBytes(const std::string& s);

}  // namespace smtp
