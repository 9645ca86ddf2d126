# The system-function and system-variable tables and their string-table
# texts, generated from expr/sysfunc.def and expr/sysvar.def by sftable.
set(Q5_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
set(Q5_GEN_RES_DIR ${Q5_GEN_DIR}/res)
set(Q5_GEN_RES_FILES ${Q5_GEN_RES_DIR}/strings_sysfunc.txt ${Q5_GEN_RES_DIR}/strings_sysvar.txt
                      ${Q5_GEN_RES_DIR}/strings_iconprop.txt)
file(MAKE_DIRECTORY ${Q5_GEN_RES_DIR} ${Q5_GEN_DIR}/store)
add_executable(sftable ${CMAKE_SOURCE_DIR}/expr/tools/sftable.cpp)
add_custom_command(
  OUTPUT ${Q5_GEN_DIR}/sysfunc_table.inc ${Q5_GEN_RES_DIR}/strings_sysfunc.txt
  COMMAND sftable functions ${CMAKE_SOURCE_DIR}/expr/sysfunc.def ${Q5_GEN_DIR}/sysfunc_table.inc
          ${Q5_GEN_RES_DIR}/strings_sysfunc.txt
  DEPENDS sftable ${CMAKE_SOURCE_DIR}/expr/sysfunc.def
  COMMENT "Generating the system-function table")
add_custom_command(
  OUTPUT ${Q5_GEN_DIR}/sysvar_table.inc ${Q5_GEN_RES_DIR}/strings_sysvar.txt
  COMMAND sftable variables ${CMAKE_SOURCE_DIR}/expr/sysvar.def ${Q5_GEN_DIR}/sysvar_table.inc
          ${Q5_GEN_RES_DIR}/strings_sysvar.txt
  DEPENDS sftable ${CMAKE_SOURCE_DIR}/expr/sysvar.def
  COMMENT "Generating the system-variable table")
# The icon property table of the piece store, from store/iconprop.def.
add_executable(iptable ${CMAKE_SOURCE_DIR}/store/tools/iptable.cpp)
add_custom_command(
  OUTPUT ${Q5_GEN_DIR}/store/iconprop_table.inc ${Q5_GEN_RES_DIR}/strings_iconprop.txt
  COMMAND iptable ${CMAKE_SOURCE_DIR}/store/iconprop.def ${Q5_GEN_DIR}/store/iconprop_table.inc
          ${Q5_GEN_RES_DIR}/strings_iconprop.txt
  DEPENDS iptable ${CMAKE_SOURCE_DIR}/store/iconprop.def
  COMMENT "Generating the icon property table")
# The stemmer's irregular forms (RCDATA 100 and 101), from text/stem_irregular.def.
add_executable(stemtable ${CMAKE_SOURCE_DIR}/text/tools/stemtable.cpp)
add_custom_command(
  OUTPUT ${Q5_GEN_RES_DIR}/data_stemmer.txt
  COMMAND stemtable ${CMAKE_SOURCE_DIR}/text/stem_irregular.def ${Q5_GEN_RES_DIR}/data_stemmer.txt
  DEPENDS stemtable ${CMAKE_SOURCE_DIR}/text/stem_irregular.def
  COMMENT "Generating the stemmer's irregular forms")
list(APPEND Q5_GEN_RES_FILES ${Q5_GEN_RES_DIR}/data_stemmer.txt)
# The rich text reader's control words (RCDATA 102), from text/rtf_words.def.
add_executable(rtfwords ${CMAKE_SOURCE_DIR}/text/tools/rtfwords.cpp)
add_custom_command(
  OUTPUT ${Q5_GEN_RES_DIR}/data_rtfwords.txt
  COMMAND rtfwords ${CMAKE_SOURCE_DIR}/text/rtf_words.def ${Q5_GEN_RES_DIR}/data_rtfwords.txt
  DEPENDS rtfwords ${CMAKE_SOURCE_DIR}/text/rtf_words.def
  COMMENT "Generating the rich text control words")
list(APPEND Q5_GEN_RES_FILES ${Q5_GEN_RES_DIR}/data_rtfwords.txt)
add_custom_target(sysfunc_gen DEPENDS ${Q5_GEN_DIR}/sysfunc_table.inc ${Q5_GEN_DIR}/sysvar_table.inc
                                      ${Q5_GEN_DIR}/store/iconprop_table.inc ${Q5_GEN_RES_FILES})
add_dependencies(expr sysfunc_gen)
target_include_directories(expr PRIVATE ${Q5_GEN_DIR})
add_dependencies(store sysfunc_gen)
target_include_directories(store PRIVATE ${Q5_GEN_DIR})
