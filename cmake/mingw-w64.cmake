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
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -B${CMAKE_CURRENT_LIST_DIR}/mingw-lld/")

# Tests, discovery and host-side steps run the .exe files under Wine.
find_program(UPDATER_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(UPDATER_WINE NAMES wine64 wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${UPDATER_WINE})
