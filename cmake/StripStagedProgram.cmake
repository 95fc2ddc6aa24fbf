# Run by cpack once the package's files are staged: strips the program of its symbols and of the
# .comment and .note sections, which a packaged program does not use.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/zelta")
list(FILTER programs INCLUDE REGEX "/bin/zelta$")
if(NOT programs)
  message(FATAL_ERROR "no staged zelta under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND ${CPACK_ZELTA_STRIP} --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
