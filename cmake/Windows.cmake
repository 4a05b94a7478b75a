# What the Windows target needs beyond the shared setup. Included from the top-level CMakeLists.txt.

# Image codecs: Debian's JUCE leaves libpng and libjpeg to the system, and Debian ships neither for MinGW.
# The program itself decodes and encodes no images, so the Windows build carries no codec: JUCE's loaders
# compile against the host's libpng and libjpeg headers (plain API declarations, copied here so that no
# other host header can leak in), and platform/NoImageCodecsWindows.cpp answers every call with a failure
# that it reports on stderr.
set(codec_headers ${CMAKE_BINARY_DIR}/codec-headers)
file(COPY /usr/include/libpng16/png.h /usr/include/libpng16/pngconf.h /usr/include/libpng16/pnglibconf.h
          /usr/include/jpeglib.h /usr/include/jmorecfg.h /usr/include/jerror.h /usr/include/jpegint.h
          /usr/include/x86_64-linux-gnu/jconfig.h
     DESTINATION ${codec_headers})
target_include_directories(updater_core PRIVATE ${codec_headers})

# Hardening where mingw allows it, for the library and every program that links it: stack canaries, and in
# optimised builds the checked string functions (mingw-w64 10 provides _FORTIFY_SOURCE through libssp, which
# -fstack-protector-strong links statically). ASLR with a 64-bit address space, DEP and relocations are
# lld's defaults for mingw (DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT); scripts/test-windows reads them back.
# What ships is stripped, and carries no link time in its header, so the same sources give the same bytes.
target_compile_options(updater_core PUBLIC -fstack-protector-strong
                                           $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
target_link_options(updater_core INTERFACE -fstack-protector-strong -Wl,--no-insert-timestamp
                                           $<$<NOT:$<CONFIG:Debug>>:-s>)

# juce_gui_basics alone holds more sections than a COFF object allows by default.
target_compile_options(updater_core PRIVATE -Wa,-mbig-obj)

# The product's icon, manifest and version record, embedded as Windows resources (packaging/windows/). The
# icon is the Linux package's SVG rendered at the sizes Windows asks for, except at 16 px: scaled down, the
# drawing blurs, so that size has a drawing of its own on the pixel grid.
set(UPDATER_ICON ${CMAKE_BINARY_DIR}/icon/FirmwareUpdater.ico)
set(icon_svg ${PROJECT_SOURCE_DIR}/packaging/orlix-firmware-updater.svg)
set(icon_small_svg ${PROJECT_SOURCE_DIR}/packaging/windows/icon-16.svg)
set(icon_pngs ${CMAKE_BINARY_DIR}/icon/16.png)
set(icon_commands COMMAND rsvg-convert -w 16 -h 16 ${icon_small_svg} -o ${CMAKE_BINARY_DIR}/icon/16.png)
foreach(size 20 24 32 40 48 64 256)
  list(APPEND icon_pngs ${CMAKE_BINARY_DIR}/icon/${size}.png)
  list(APPEND icon_commands COMMAND rsvg-convert -w ${size} -h ${size} ${icon_svg} -o ${CMAKE_BINARY_DIR}/icon/${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${UPDATER_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
  ${icon_commands}
  # No time stamps in the file: the same sources give the same icon.
  COMMAND convert ${icon_pngs} -define png:exclude-chunks=date,time ${UPDATER_ICON}
  DEPENDS ${icon_svg} ${icon_small_svg}
  VERBATIM)
set(UPDATER_MANIFEST ${CMAKE_BINARY_DIR}/FirmwareUpdater.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/FirmwareUpdater.manifest.in ${UPDATER_MANIFEST} @ONLY)
set(UPDATER_COMPANY "Orlix updater developers")
set(UPDATER_COPYRIGHT "Copyright (C) the Orlix updater developers. GNU GPL v3.")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/FirmwareUpdater.rc.in
               ${CMAKE_BINARY_DIR}/FirmwareUpdater.rc @ONLY)
# The icon is listed beside the resource script so that each program's build makes it first.
set(UPDATER_APP_RESOURCES ${CMAKE_BINARY_DIR}/FirmwareUpdater.rc ${UPDATER_ICON})
set_source_files_properties(${CMAKE_BINARY_DIR}/FirmwareUpdater.rc PROPERTIES OBJECT_DEPENDS
                            "${UPDATER_ICON};${UPDATER_MANIFEST}")

# GoogleTest for the target, from the sources that libgtest-dev ships; it names its targets as
# find_package(GTest) does.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
