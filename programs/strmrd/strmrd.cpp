// The read server's entry: a console program that a web server runs for
// each request of a streaming player.
#include "streaming/strmrd.h"

#include "streaming/strmbase.h"

int main(int argc, char** argv) {
  std::string request;
  bool ok = strm::strm_request_text(argc > 1 ? argv[1] : nullptr, strm::kReadRequestMax, &request);
  strm::strmrd_run(strm::strm_program_path(), request, ok, win::GetStdHandle(win::STD_OUTPUT_HANDLE));
  return 0;
}
