# Compiles our shared-mime-info declaration into a scratch database and checks that *.fxt files
# come out as application/x-fxt with their comment. Run by ctest with -P.
foreach(var UPDATE_MIME_DATABASE XML SCRATCH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckMimeType.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/mime/packages)
file(COPY ${XML} DESTINATION ${SCRATCH}/mime/packages)
# Inside the search path the tool stays quiet, so anything it prints is a complaint about the file.
set(ENV{XDG_DATA_HOME} ${SCRATCH})
execute_process(COMMAND ${UPDATE_MIME_DATABASE} ${SCRATCH}/mime
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# update-mime-database reports a malformed file on stderr but may still exit 0.
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "update-mime-database rejected ${XML} (${rc}):\n${out}${err}")
endif()

file(STRINGS ${SCRATCH}/mime/globs2 globs)
if(NOT "${globs}" MATCHES "(^|;)[0-9]+:application/x-fxt:\\*\\.fxt(;|$)")
  message(FATAL_ERROR "no glob *.fxt -> application/x-fxt in: ${globs}")
endif()
file(READ ${SCRATCH}/mime/application/x-fxt.xml type)
if(NOT type MATCHES "<comment>FXT text file</comment>")
  message(FATAL_ERROR "application/x-fxt lacks its comment:\n${type}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
