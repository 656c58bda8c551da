# What `cmake --install` puts under the prefix, in two components:
#   zefmv  bin/zefmv, its desktop entry, icon, man page and copyright
#   dev    the library archives, the public headers, the CMake package
#          (find_package(ZEFLIB)), zeflib.pc and the examples
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The names of the installed package work in the tree too (add_subdirectory).
add_library(ZEFLIB::zeflib ALIAS zeflib)
add_library(ZEFLIB::zeflib_main ALIAS zeflib_main)
include(${CMAKE_CURRENT_LIST_DIR}/zeflib_add_program.cmake)

set(ZEF_DOC_DEV ${CMAKE_INSTALL_DATADIR}/doc/libzeflib-dev)
set(ZEF_DOC_ZEFMV ${CMAKE_INSTALL_DATADIR}/doc/zefmv)

# ---------------------------------------------------------------- the library
set(ZEF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZEFLIB)
install(TARGETS zeflib zeflib_main EXPORT ZEFLIBTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# A stripped install (cmake --install --strip, the packages) keeps the
# archives' symbols and drops their debugging information.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(a libzeflib.a libzeflib_main.a)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${a}\")
  endforeach()
endif()" COMPONENT dev)
install(DIRECTORY include/zeflib DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT ZEFLIBTargets NAMESPACE ZEFLIB:: DESTINATION ${ZEF_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/ZEFLIBConfig.cmake.in ${CMAKE_BINARY_DIR}/ZEFLIBConfig.cmake
                              INSTALL_DESTINATION ${ZEF_CMAKE_DIR})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZEFLIBConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZEFLIBConfig.cmake ${CMAKE_BINARY_DIR}/ZEFLIBConfigVersion.cmake
              cmake/zeflib_add_program.cmake
        DESTINATION ${ZEF_CMAKE_DIR} COMPONENT dev)

# zeflib.pc names the prefix installed into (also one given to
# `cmake --install --prefix`), so it is written at install time, straight to
# its place (two installs at once must not share a file in the build folder).
set(ZEF_PC_PREFIX "@ZEF_PC_PREFIX@")
configure_file(cmake/zeflib.pc.in ${CMAKE_BINARY_DIR}/zeflib.pc.in @ONLY)
install(CODE "set(ZEF_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/zeflib.pc\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${pc}\")
  configure_file(\"${CMAKE_BINARY_DIR}/zeflib.pc.in\" \"\$ENV{DESTDIR}\${pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")" COMPONENT dev)

file(GLOB ZEF_EXAMPLE_FILES CONFIGURE_DEPENDS examples/*.cpp)
install(FILES ${ZEF_EXAMPLE_FILES} examples/CMakeLists.txt DESTINATION ${ZEF_DOC_DEV}/examples COMPONENT dev)
install(FILES data/copyright DESTINATION ${ZEF_DOC_DEV} COMPONENT dev)

# ---------------------------------------------------------------- the composer
if(TARGET zefmv)
  install(TARGETS zefmv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zefmv)
  install(FILES data/zefmv.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT zefmv)
  install(FILES data/zefmv.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT zefmv)
  install(FILES data/copyright DESTINATION ${ZEF_DOC_ZEFMV} COMPONENT zefmv)
  # The man page with the version filled in, compressed as man expects it.
  configure_file(data/zefmv.1 ${CMAKE_BINARY_DIR}/man/zefmv.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/zefmv.1.gz
                     COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/man/zefmv.1
                     DEPENDS ${CMAKE_BINARY_DIR}/man/zefmv.1 VERBATIM)
  add_custom_target(zef_man ALL DEPENDS ${CMAKE_BINARY_DIR}/man/zefmv.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/zefmv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zefmv)
endif()
