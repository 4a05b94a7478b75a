# The firmware image compiled into the updater and its descriptor: the four values change together, and the
# image's length is read from the file. Both the desktop build (firmware/CMakeLists.txt, which also checks
# them) and the browser edition's (web/CMakeLists.txt) embed the image these name.
set(UPDATER_FIRMWARE_IMAGE "${UPDATER_ROOT}/firmware/Orlix-1.1.00.syx" CACHE FILEPATH
    "Firmware image (.syx) compiled into the updater")
set(UPDATER_FIRMWARE_PRODUCT "Orlix" CACHE STRING "Pedal model the embedded image is for")
set(UPDATER_FIRMWARE_VERSION "1.1.00" CACHE STRING "Version text of the embedded image")
set(UPDATER_FIRMWARE_REVISION 675 CACHE STRING "Revision (SVN number) of the embedded image")

