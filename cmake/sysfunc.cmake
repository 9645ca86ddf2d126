# The system-function table and its string-table texts, generated from
# expr/sysfunc.def by the sftable tool.
set(Q5_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
set(Q5_GEN_RES_DIR ${Q5_GEN_DIR}/res)
file(MAKE_DIRECTORY ${Q5_GEN_RES_DIR})
add_executable(sftable ${CMAKE_SOURCE_DIR}/expr/tools/sftable.cpp)
add_custom_command(
  OUTPUT ${Q5_GEN_DIR}/sysfunc_table.inc ${Q5_GEN_RES_DIR}/strings_sysfunc.txt
  COMMAND sftable ${CMAKE_SOURCE_DIR}/expr/sysfunc.def ${Q5_GEN_DIR}/sysfunc_table.inc
          ${Q5_GEN_RES_DIR}/strings_sysfunc.txt
  DEPENDS sftable ${CMAKE_SOURCE_DIR}/expr/sysfunc.def
  COMMENT "Generating the system-function table")
add_custom_target(sysfunc_gen DEPENDS ${Q5_GEN_DIR}/sysfunc_table.inc ${Q5_GEN_RES_DIR}/strings_sysfunc.txt)
add_dependencies(expr sysfunc_gen)
target_include_directories(expr PRIVATE ${Q5_GEN_DIR})
