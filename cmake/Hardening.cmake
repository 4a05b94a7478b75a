# The hardening a Debian package gets with hardening=+all, for the build types that ship (Release,
# RelWithDebInfo) of the Linux build: stack protector, fortified functions, stack-clash and control-flow
# protection, full RELRO with immediate binding, PIE. Debug builds, and so the sanitizer builds, keep their
# own flags: _FORTIFY_SOURCE needs optimisation, and the sanitizers bring their own checks.
#
# The flags come from dpkg-buildflags where it is installed, so that the build follows what Debian asks of
# its packages; without it, from the list it gave on bookworm.

set(hardening_configs Release RelWithDebInfo)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type chooses optimisation and debug information, and a prefix map naming the folder cmake
    # ran in would only make the flags differ between checkouts.
    list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*)$")
    set(hardening_${kind} ${flags})
  endforeach()
else()
  set(hardening_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
  set(hardening_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(hardening_LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()

# Later dpkg versions add these two with hardening=+all; bookworm's leaves them out, and its gcc does not
# turn them on by default.
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "HAVE${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have} AND NOT flag IN_LIST hardening_CXXFLAGS)
    list(APPEND hardening_CXXFLAGS ${flag})
  endif()
endforeach()

list(JOIN hardening_configs "," shipping)
set(shipping "$<CONFIG:${shipping}>")
add_compile_options("$<${shipping}:${hardening_CPPFLAGS};${hardening_CXXFLAGS};-fPIE>")
add_link_options("$<${shipping}:${hardening_LDFLAGS};-pie>")
message(STATUS "Hardening for ${hardening_configs}: ${hardening_CPPFLAGS} ${hardening_CXXFLAGS} -fPIE; "
               "linker: ${hardening_LDFLAGS} -pie")
