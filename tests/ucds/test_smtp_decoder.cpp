// The mail library's message decoder: messages written by Python's email
// package and by uuencode (tests/ucds/mime/), damaged messages, and the
// library's own encoder read back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ucds/smtp/maildec.h"
#include "ucds/smtp/mailenc.h"

using namespace smtp;

namespace {

// Opened as binary so that CR LF pairs and 8-bit bytes reach the decoder as stored. A file that
// cannot be opened gives an empty string, which then fails the checks on the decoded message.
std::string fixture(const char* name) {
  std::ifstream f(std::string(Q5_SOURCE_DIR) + "/tests/ucds/mime/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void decode(const std::string& text, TpxMessage* m) {
  TMemoryStream s;
  s.Data = text;
  DecodeFrom(*m, s);
}

// Covers each byte value, among them NUL, CR and LF, so a coding that treats the data as text
// would show up as a difference.
std::string bytes_0_255(int times) {
  std::string s;
  for (int t = 0; t < times; ++t)
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// A flat copy of what the tests compare, so the expected attachments can be written as plain
// lists.
struct Att {
  std::string name, type;
  // In the cases below 0 goes with text parts and 1 with base64 and uuencoded ones.
  int encoding;
  std::string data;
};

std::vector<Att> attachments(const TpxMessage& m) {
  std::vector<Att> out;
  for (int i = 0; i < m.Attachments().Count(); ++i) {
    const TpxAttItem& a = m.Attachments().Items(i);
    out.push_back({a.FileName(), a.ContentType(), a.Encoding, a.Data.Data});
  }
  return out;
}

// The size check stops this helper before it indexes past a shorter list; the calling test goes on
// with its next check.
void expect_attachments(const std::vector<Att>& got, const std::vector<Att>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << what << " " << i;
    EXPECT_EQ(got[i].type, want[i].type) << what << " " << i;
    EXPECT_EQ(got[i].encoding, want[i].encoding) << what << " " << i;
    EXPECT_EQ(got[i].data, want[i].data) << what << " " << i;
  }
}

TEST(SmtpDecoder, MessagesOfOtherWriters) {
  struct Case {
    const char* file;
    // Compared as a prefix: the decoded body may have more lines, and an empty list here says
    // nothing about the body.
    std::vector<std::string> body;  // its first lines
    TCharSet charset;
    TMsgEncoding encoding;
    std::vector<Att> atts;
  };
  // The expected type of data.bin and notes.txt is asked from the library, while types named in
  // the message itself are fixed texts. An unnamed alternative part gets the name "_alt.0". The
  // PDF bytes carry an explicit length of 18 because a NUL among them would end a plain literal
  // early.
  const std::vector<Case> cases = {
      // A quoted-printable first part, a named binary part and a text part
      // whose first line is longer than 255 characters, kept whole.
      {"mixed.eml",
       {"caf\xe9 ol\xe9 " + std::string(80, 'x'), "second line"},
       csISO8859,
       meMIME,
       {{"data.bin", ContentTypeOfFile("data.bin"), 1, bytes_0_255(3)},
        {"long.txt", "text/plain", 0, std::string(300, 'L') + "\r\nshort\r\n\r\n"}}},
      {"alternative.eml",
       {"plain words", ""},
       csUSASCII,
       meMIME,
       {{"_alt.0", "text/html", 0, "<p>html words</p>\r\n\r\n"}}},
      {"single.eml",
       {},
       csUSASCII,
       meMIME,
       {{"report.pdf", "application/pdf", 1, std::string("%PDF-1.4 \0\1\2 bytes", 18)}}},
      {"base64text.eml", {"line one", "line two"}, csUSASCII, meMIME, {}},
      {"uu.eml",
       {"See the file."},
       csUSASCII,
       meUU,
       {{"notes.txt", ContentTypeOfFile("notes.txt"), 1, "hello uu\nsecond\n"}}},
  };
  for (const Case& c : cases) {
    // A new message for each file, so no recipient or attachment of the row before can be counted
    // again.
    TpxMessage m;
    decode(fixture(c.file), &m);
    // Has to be an ASSERT: the range built next would run past the end of a shorter body.
    ASSERT_GE(m.Body.size(), c.body.size()) << c.file;
    EXPECT_EQ(std::vector<std::string>(m.Body.begin(), m.Body.begin() + static_cast<long>(c.body.size())),
              c.body)
        << c.file;
    EXPECT_EQ(m.CharSet, c.charset) << c.file;
    EXPECT_EQ(m.Encoding, c.encoding) << c.file;
    expect_attachments(attachments(m), c.atts, c.file);
    EXPECT_EQ(m.Recipients.Count(), 1) << c.file << ": fields are taken once";
    EXPECT_EQ(m.Recipients.Items(0).Address(), "ann@school.test") << c.file;
  }
}

// Whatever cannot be parsed, the text says so and the whole input is kept.
TEST(SmtpDecoder, DamagedMessagesKeepTheOriginal) {
  // Header lines without the closing empty line; each row that uses them adds its own fields and
  // then the blank line that starts the body.
  const std::string mime = "From: a@s.test\r\nMIME-Version: 1.0\r\n";
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  // Two rows fail for want of a boundary line, the first without a single part and the second
  // inside its first part. In the nested row the inner boundary i is closed and the outer o is
  // not. The remaining rows hold characters outside the base64 or uuencode alphabet.
  const std::vector<Case> cases = {
      {"no boundary line", mime + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\nno parts\r\n",
       "Cannot find boundary"},
      {"first part never ends", mime + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ntext\r\n",
       "Cannot find boundary"},
      {"bad base64 attachment",
       mime + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ntext\r\n--b\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\n!!!!\r\n--b--\r\n",
       "Error decoding the attachment"},
      {"bad uuencoded file", "From: a@s.test\r\n\r\nbegin 644 x.bin\r\n\x7f\x7f\x7f\r\nend\r\n",
       "Error decoding the attachment"},
      {"nested group never closed",
       mime + "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\n"
              "Content-Type: multipart/alternative; "
              "boundary=i\r\n\r\n--i\r\n\r\nplain\r\n--i\r\n\r\nalt\r\n--i--\r\n",
       "Cannot find closing boundary"},
      {"base64 text with foreign bytes", mime + "Content-Transfer-Encoding: base64\r\n\r\n*&^%\r\n",
       "Invalid Character"},
  };
  for (const Case& c : cases) {
    TpxMessage m;
    decode(c.text, &m);
    // Guards the end() - 3 below. Text decoded before the damage was met may stand ahead of the
    // three notice lines.
    ASSERT_GE(m.Body.size(), 3u) << c.what;
    const std::vector<std::string> tail(m.Body.end() - 3, m.Body.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "The following error has been occured while processing the message:", c.error,
                        "The original message will be stored as an attachment"}))
        << c.what;
    ASSERT_GE(m.Attachments().Count(), 1) << c.what;
    // Taken from the end of the list, since parts decoded before the error may come first.
    const TpxAttItem& o = m.Attachments().Items(m.Attachments().Count() - 1);
    EXPECT_EQ(o.FileName(), "original.eml") << c.what;
    EXPECT_EQ(o.ContentType(), "message/rfc822") << c.what;
    EXPECT_EQ(o.Encoding, 0) << c.what;
    // Equal to the input byte for byte, header included, so nothing of a damaged message is lost.
    EXPECT_EQ(o.Data.Data, c.text) << c.what;
  }
  // A header block without a body is a message with none, not an error.
  TpxMessage m;
  // Neither a blank line nor a final line break is there; the unfinished last header line must
  // still count.
  decode("From: a@s.test\r\nSubject: only", &m);
  EXPECT_TRUE(m.Body.empty());
  EXPECT_EQ(m.Subject(), "only");
  EXPECT_EQ(m.Attachments().Count(), 0);
}

TEST(SmtpDecoder, TheEncodersOwnMessagesReadBack) {
  struct Case {
    const char* what;
    std::vector<std::string> body;
    bool with_files;
    TMsgEncoding encoding;
  };
  // The plain row ends in an empty line and holds dot lines, which the encoder must leave alone.
  // The long line has 306 characters with an "=" in it and must come back as one line, not as the
  // pieces it travelled in.
  const std::vector<Case> cases = {
      {"plain", {"one", ".", ".x", ""}, false, meMIME},
      {"long line", {std::string(300, 'q') + " = end", "two"}, false, meMIME},
      {"mixed", {"see attached"}, true, meMIME},
      {"uuencoded", {"see attached"}, true, meUU},
  };
  for (const Case& c : cases) {
    TpxMessage out;
    out.Sender.SetAddress("tutor@school.test");
    out.Recipients.AddAddress("ann@school.test", "Ann");
    out.SetSubject("Round trip");
    out.Body = c.body;
    out.Encoding = c.encoding;
    // 512 bytes, the whole range twice.
    const std::string binary = bytes_0_255(2);
    if (c.with_files) {
      TpxAttList list;
      TpxAttItem& a = list.Add();
      a.SetFileName("data.bin");
      a.Data.Data = binary;
      out.SetAttachments(list);
    }
    TMemoryStream s;
    out.EncodeTo(s);
    TpxMessage in;
    // Takes the encoded text, not the stream it was written to, so decoding starts at the first
    // byte whatever position the encoder left.
    decode(s.Data, &in);
    EXPECT_EQ(in.Subject(), "Round trip") << c.what;
    EXPECT_EQ(in.Sender.Address(), "tutor@school.test") << c.what;
    // A decoded body may gain lines at its end, so only as many as were sent are compared.
    ASSERT_GE(in.Body.size(), c.body.size()) << c.what;
    EXPECT_EQ(std::vector<std::string>(in.Body.begin(), in.Body.begin() + static_cast<long>(c.body.size())),
              c.body)
        << c.what;
    EXPECT_EQ(in.Attachments().Count(), c.with_files ? 1 : 0) << c.what;
    // The count is tested again because EXPECT does not stop the test, and Items(0) of an empty
    // list must not be reached.
    if (c.with_files && in.Attachments().Count() == 1) {
      EXPECT_EQ(in.Attachments().Items(0).FileName(), "data.bin") << c.what;
      EXPECT_EQ(in.Attachments().Items(0).Data.Data, binary) << c.what;
    }
    // The decoder works the encoding out from the text alone, so a uuencoded message must come
    // back as meUU and one without attachments as meMIME.
    EXPECT_EQ(in.Encoding, c.encoding) << c.what;
  }
}

}  // namespace
