// Libraries known by a Windows system name and the platform's functions by
// their Windows names.
#pragma once

#include <string>

namespace win {

enum class SystemLibrary {
  None,      // not a system name: searched for on disk
  Provided,  // this platform library
  Absent,    // a system library with no counterpart here
};
// By the name's last component, without regard to case, with or without
// ".DLL".
SystemLibrary system_library(const char* name);
// The platform's exported function of namespace win with this name, or null.
void* platform_function(const char* name);
// The platform library's file.
std::string platform_library_host();

}  // namespace win
