# The Windows installer and the portable ZIP: packaging/windows/package (run by scripts/build-windows) makes
# both from a build, with makensis and zip. CPack is not used: its NSIS script can write neither a full
# uninstall entry nor a signed uninstaller. This writes what the package step needs from the build.
set(UPDATER_PRODUCT_EXE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/FirmwareUpdater.exe)
configure_file(${CMAKE_CURRENT_LIST_DIR}/InstallerConfig.nsh.in ${CMAKE_BINARY_DIR}/InstallerConfig.nsh @ONLY)

# One resource script serves both programs; this tells the simulator's version record apart.
target_compile_definitions(FirmwareUpdaterSim PRIVATE $<$<COMPILE_LANGUAGE:RC>:UPDATER_SIMULATOR>)
