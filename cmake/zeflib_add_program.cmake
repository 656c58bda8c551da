# zeflib_add_program(NAME SOURCES...): the executable NAME of one ZEFLIB
# program, built from its sources (which define ZEF_Setup and ZEF_Main) and
# linked with the library and the library's main().
function(zeflib_add_program name)
  if(NOT ARGN)
    message(FATAL_ERROR "zeflib_add_program(${name}): no source files given")
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ZEFLIB::zeflib_main)
endfunction()
