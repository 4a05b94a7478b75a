# The Windows installer (CPack's NSIS generator): the product with its icon, a Start-menu entry and an
# uninstaller. `cpack -G NSIS` in build-windows/ writes it to build-windows/packages/.
install(TARGETS FirmwareUpdater RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR NSIS)
# A 64-bit installer for a 64-bit program: it installs into the 64-bit Program Files, and needs no 32-bit
# Windows layer (Wine's included) to run.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_NAME "Orlix Firmware Updater")
set(CPACK_PACKAGE_VENDOR "Orlix updater developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the Orlix USB-MIDI pedal")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Orlix Firmware Updater")
set(CPACK_PACKAGE_FILE_NAME "OrlixFirmwareUpdater-${PROJECT_VERSION}-win64")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The Start-menu entry: program name without .exe, then the entry's title.
set(CPACK_PACKAGE_EXECUTABLES FirmwareUpdater "Orlix Firmware Updater")
set(CPACK_NSIS_DISPLAY_NAME "Orlix Firmware Updater")
set(CPACK_NSIS_PACKAGE_NAME "Orlix Firmware Updater")
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\FirmwareUpdater.exe)
set(CPACK_NSIS_MUI_ICON ${UPDATER_ICON})
set(CPACK_NSIS_MUI_UNIICON ${UPDATER_ICON})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Debug information stays in build-windows/bin; the installed program is stripped (tens of MB to a few).
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
