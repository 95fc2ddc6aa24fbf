# The flags Debian builds its packages with, all hardening on: fortified libc calls, a stack
# protector and a global offset table made read-only at start (relro with bindnow). CMake reads
# no CPPFLAGS, so the preprocessor flags join the compiler's.
find_program(ZELTA_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(zelta_debian_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${ZELTA_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

zelta_debian_flags(CPPFLAGS ZELTA_DEBIAN_CPPFLAGS)
zelta_debian_flags(CXXFLAGS ZELTA_DEBIAN_CXXFLAGS)
zelta_debian_flags(LDFLAGS ZELTA_DEBIAN_LDFLAGS)
add_compile_options(${ZELTA_DEBIAN_CPPFLAGS} ${ZELTA_DEBIAN_CXXFLAGS})
add_link_options(${ZELTA_DEBIAN_LDFLAGS})
