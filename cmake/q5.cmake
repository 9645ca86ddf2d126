# q5_subsystem(name): the static library of one subsystem folder, made of
# every .cpp in it.
function(q5_subsystem name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  if(NOT _src)
    set(_src ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC platform ZLIB::ZLIB)
  q5_product_boundary(${name})
endfunction()

# q5_product_boundary(target): the target's own sources (product code
# outside platform/) are compiled with cmake/boundary.h forced in, which
# poisons the C library calls the platform layer stands in for. Test
# programs, whose frameworks call getenv, are exempt.
function(q5_product_boundary target)
  target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/cmake/boundary.h)
endfunction()

# q5_add_resources(target dir): compiles the text resource sources of dir
# into a table linked into target.
# The program's own resources also take the texts generated from data files
# (the names and help texts of the system functions and variables).
function(q5_add_resources target dir)
  file(GLOB_RECURSE _res CONFIGURE_DEPENDS ${dir}/*.txt)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(_dirs ${dir})
  # Further folders (a test's own resources) are compiled in as well.
  foreach(_extra IN LISTS ARGN)
    file(GLOB_RECURSE _extra_res CONFIGURE_DEPENDS ${_extra}/*.txt)
    list(APPEND _res ${_extra_res})
    list(APPEND _dirs ${_extra})
  endforeach()
  if(dir STREQUAL "${CMAKE_SOURCE_DIR}/res/q5w32")
    list(APPEND _dirs ${Q5_GEN_RES_DIR})
    list(APPEND _res ${Q5_GEN_RES_FILES})
  endif()
  add_custom_command(OUTPUT ${_out}
    COMMAND q5rc -o ${_out} ${_dirs}
    DEPENDS q5rc ${_res}
    COMMENT "Compiling resources of ${target}")
  target_sources(${target} PRIVATE ${_out})
  if(dir STREQUAL "${CMAKE_SOURCE_DIR}/res/q5w32")
    add_dependencies(${target} sysfunc_gen)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
endfunction()

# q5_test_program(name libs...): one GoogleTest program of a test folder.
function(q5_test_program name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_src} ${CMAKE_SOURCE_DIR}/tests/sanitizer_defaults.cpp
    ${CMAKE_SOURCE_DIR}/tests/test_environment.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # One variable per property: the discovered tests' property list would split
  # a list (the sanitizer settings are built in, see
  # tests/sanitizer_defaults.cpp). The settings home sits in the build tree, so
  # tests never touch the settings of whoever runs them and builds running side
  # by side keep theirs apart.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "Q5W_BACKEND=headless"
    ENVIRONMENT_MODIFICATION "XDG_CONFIG_HOME=set:${CMAKE_BINARY_DIR}/settings-home")
endfunction()
include(GoogleTest)
