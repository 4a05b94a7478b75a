# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so std::thread and std::mutex
# work), used by scripts/build-windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The static runtime: the programs need no MinGW DLLs beside them, and Wine can run them from anywhere.
# GNU ld takes minutes over juce_gui_basics' tens of thousands of sections, lld under a second; gcc's
# -fuse-ld=lld looks for a linker name Debian does not ship, so the collect2 in mingw-lld/ (found through
# -B) hands the link to ld.lld instead.
#
# Hardening where mingw allows it: stack canaries and the checked string functions (mingw-w64 10 provides
# _FORTIFY_SOURCE through libssp, which -fstack-protector-strong links statically). ASLR with a 64-bit
# address space, DEP and relocations are lld's defaults for mingw (DYNAMIC_BASE, HIGH_ENTROPY_VA,
# NX_COMPAT); scripts/test-windows reads them back.
set(CMAKE_C_FLAGS_INIT "-fstack-protector-strong")
set(CMAKE_CXX_FLAGS_INIT "-fstack-protector-strong")
set(CMAKE_C_FLAGS_RELEASE_INIT "-D_FORTIFY_SOURCE=2")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-D_FORTIFY_SOURCE=2")
# No link time in the PE header: the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -fstack-protector-strong -Wl,--no-insert-timestamp -B${CMAKE_CURRENT_LIST_DIR}/mingw-lld/")
# What ships is stripped: no symbols, and no build paths in the programs.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Tests, discovery and host-side steps run the .exe files under Wine.
find_program(UPDATER_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(UPDATER_WINE NAMES wine64 wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${UPDATER_WINE})
