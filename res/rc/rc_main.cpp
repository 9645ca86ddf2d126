// q5rc -o OUT.cpp DIR...: compiles the resource sources of the folders.
#include <iostream>

#include "res/rc/rc.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return q5rc::run(args, std::cerr);
}
