# Hardened binaries on both systems.
#
# Linux: the compile and link flags Debian builds every package with, taken from dpkg-buildflags
# with all its hardening features (stack protector, _FORTIFY_SOURCE, format security, RELRO,
# BIND_NOW, PIE), so a preset build is checked with the same flags as the package. The package
# build itself leaves this off: debian/rules asks dpkg-buildflags the same way, and debhelper
# passes the flags through the environment. On x86 both add the stack clash and control flow
# protection that hardening-check asks for and that dpkg-buildflags gives only from dpkg 1.22.
#
# Windows: the linker's ASLR (with the high-entropy 64-bit address space) and DEP marks, and the
# compiler's stack protector and _FORTIFY_SOURCE, which mingw-w64 implements in its libssp.
option(BYTEOWL_DPKG_BUILDFLAGS "Compile and link with the hardened flags of dpkg-buildflags" OFF)

if(WIN32)
  add_compile_options(-fstack-protector-strong "$<$<COMPILE_LANGUAGE:C,CXX>:-D_FORTIFY_SOURCE=2>")
  add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--high-entropy-va
                   LINKER:--nxcompat)
elseif(BYTEOWL_DPKG_BUILDFLAGS)
  find_program(BYTEOWL_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags REQUIRED)
  set(protection "")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    set(protection "-fstack-clash-protection -fcf-protection")
  endif()
  foreach(kind IN ITEMS CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              "DEB_CFLAGS_MAINT_APPEND=${protection}" "DEB_CXXFLAGS_MAINT_APPEND=${protection}"
              ${BYTEOWL_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE dpkg_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  # CMake has no CPPFLAGS: the preprocessor's flags join both compilers' flags, as debhelper
  # does for CMake projects.
  string(APPEND CMAKE_C_FLAGS " ${dpkg_CPPFLAGS} ${dpkg_CFLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${dpkg_LDFLAGS}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${dpkg_LDFLAGS}")
endif()
