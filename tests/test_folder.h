// A suffix for temporary folders named after a test, so that copies of a test
// program run side by side (several builds on one machine) never share one.
#pragma once

#include <random>
#include <string>

inline const std::string& test_folder_suffix() {
  static const std::string suffix = "-" + std::to_string(std::random_device{}());
  return suffix;
}
