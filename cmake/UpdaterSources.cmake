# The sources of the two libraries that must build wherever C++17 does, the browser included, listed once
# for every build that compiles them: the desktop's (the top-level CMakeLists.txt) and the browser
# edition's (web/CMakeLists.txt). Paths are absolute, from UPDATER_ROOT.
#
# updater_pure: the decisions and the bytes, with no JUCE, no clock, no thread and no port: the image code,
# the SysEx protocol and its packing, the inbox of what arrived, the transfer's constants, the failure causes
# and the update procedure; and the program's command line, which the entry point reads before JUCE starts.
set(UPDATER_PURE_SOURCES
  app/CommandLine.cpp
  firmware/FirmwareHeader.cpp firmware/ImageGenerator.cpp firmware/ImageReader.cpp firmware/ImageSplit.cpp
  firmware/ImageValidator.cpp firmware/Sha256.cpp
  midi/Inbox.cpp midi/Packing.cpp midi/SysExProtocol.cpp
  downloader/FailureCause.cpp downloader/UpdateProcedure.cpp downloader/ProcedureText.cpp)
list(TRANSFORM UPDATER_PURE_SOURCES PREPEND ${UPDATER_ROOT}/)

# updater_pedal: the simulated pedal's rules, apart from its ports and its clock (sim/PedalRules.h).
set(UPDATER_PEDAL_SOURCES sim/PedalFaults.cpp sim/PedalRules.cpp)
list(TRANSFORM UPDATER_PEDAL_SOURCES PREPEND ${UPDATER_ROOT}/)
