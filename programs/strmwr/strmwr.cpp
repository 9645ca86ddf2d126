// The write server's entry: a console program that a web server runs for
// each upload of a streaming player.
#include "streaming/strmwr.h"

#include "streaming/strmbase.h"

namespace {

std::string variable(const char* name) {
  char buf[64];
  win::DWORD n = win::GetEnvironmentVariableA(name, buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string request;
  bool ok = strm::strm_request_text(argc > 1 ? argv[1] : nullptr, strm::kWriteRequestMax, &request);
  strm::WriteEnv env{variable("REQUEST_METHOD"), variable("CONTENT_LENGTH")};
  strm::strmwr_run(strm::strm_program_path(), request, ok, env, win::GetStdHandle(win::STD_INPUT_HANDLE),
                   win::GetStdHandle(win::STD_OUTPUT_HANDLE));
  return 0;
}
