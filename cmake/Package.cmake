# Debian packages (`cpack -G DEB` in the build folder), one per install component:
#   zefmv_<version>_<arch>.deb          the composer; its library dependencies
#                                       are computed by dpkg-shlibdeps
#   libzeflib-dev_<version>_<arch>.deb  the library for writing ZEFLIB programs
set(ZEF_PACKAGE_CONTACT "ZEFLIB developers <zeflib@example.org>" CACHE STRING
    "Maintainer of the Debian packages (Name <address>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zefmv)
set(CPACK_PACKAGE_VENDOR "ZEFLIB developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZEF_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dev)
if(TARGET zefmv)
  list(PREPEND CPACK_COMPONENTS_ALL zefmv)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The composer.  The shared libraries it links (Qt, giflib, libpng, libjpeg,
# zlib, the movie decoders) come from dpkg-shlibdeps; what it loads or uses
# without linking is named here: the Japanese console font, Qt's TIFF plugin.
set(CPACK_DEBIAN_ZEFMV_PACKAGE_NAME zefmv)
set(CPACK_DEBIAN_ZEFMV_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_ZEFMV_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ZEFMV_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-image-formats-plugins")
set(CPACK_COMPONENT_ZEFMV_DESCRIPTION
    "multi-view movie composer
zefmv opens a movie, plays it and steps through it with an on-screen control
panel, and lays frames taken at evenly spaced positions between a left and a
right mark side by side in one wide image window, which can be zoomed,
inspected, copied and saved as a BMP, JPEG, GIF, PNG or TIFF file.  A headless
mode (zefmv --compose) writes the same image without a display.")

# The library: static archives that link against Qt 6, giflib, libpng,
# libjpeg and zlib.
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzeflib-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "qt6-base-dev, libgif-dev, libpng-dev, libjpeg-dev, zlib1g-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "cmake, pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "runtime for small interactive image-processing programs
ZEFLIB gives a program of two functions (ZEF_Setup and ZEF_Main) a main
window with Start, Stop and Exit, numbered image windows with directly
writable pixel buffers, text windows that act as consoles, an input box, a
button box and image files.  This package holds the static libraries, the
headers, a CMake package (find_package(ZEFLIB)), a pkg-config file and
examples.")

# A native package carries its changelog as changelog.gz in its doc folder.
string(TIMESTAMP ZEF_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(pkg zefmv libzeflib-dev)
  set(dir ${CMAKE_BINARY_DIR}/debian/${pkg})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/changelog
       "${pkg} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}.\n\n"
       " -- ${ZEF_PACKAGE_CONTACT}  ${ZEF_CHANGELOG_DATE}\n")
  add_custom_command(OUTPUT ${dir}/changelog.gz
                     COMMAND gzip -9nf -k ${dir}/changelog
                     DEPENDS ${dir}/changelog VERBATIM)
  list(APPEND ZEF_CHANGELOGS ${dir}/changelog.gz)
endforeach()
add_custom_target(zef_changelogs ALL DEPENDS ${ZEF_CHANGELOGS})
install(FILES ${CMAKE_BINARY_DIR}/debian/libzeflib-dev/changelog.gz DESTINATION ${ZEF_DOC_DEV} COMPONENT dev)
if(TARGET zefmv)
  install(FILES ${CMAKE_BINARY_DIR}/debian/zefmv/changelog.gz DESTINATION ${ZEF_DOC_ZEFMV} COMPONENT zefmv)
endif()

include(CPack)
