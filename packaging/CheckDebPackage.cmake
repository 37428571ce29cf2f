# Builds the Debian package in a scratch folder, then checks its name, file list and control fields.
# Run by ctest with -P; the variables come from packaging/CMakeLists.txt.
foreach(var CPACK DPKG_DEB CONFIG SCRATCH PACKAGE VERSION FILES DEPENDS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "CheckDebPackage.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${SCRATCH}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
endif()

# The name apt and people expect: package_version_architecture.deb.
execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg --print-architecture failed")
endif()
set(deb ${SCRATCH}/${PACKAGE}_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
  file(GLOB found ${SCRATCH}/*.deb)
  message(FATAL_ERROR "expected ${deb}; cpack made: ${found}")
endif()

execute_process(COMMAND ${DPKG_DEB} -c ${deb}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed: ${err}")
endif()
set(missing "")
foreach(path IN LISTS FILES)
  string(FIND "${listing}" " ./usr/${path}\n" at)
  if(at EQUAL -1)
    list(APPEND missing /usr/${path})
  elseif(path MATCHES "^bin/")
    # The programs must arrive as executable regular files, not links or data.
    string(REGEX MATCH "(^|\n)-rwx[^\n]* \\./usr/${path}\n" executable "${listing}")
    if(NOT executable)
      list(APPEND missing "/usr/${path} (as an executable file)")
    endif()
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "the package lacks:\n  ${missing}\nIt holds:\n${listing}")
endif()

# Control fields: who it is from, where it files, and the run-time libraries it pulls in.
set(expected_fields
  "Package|${PACKAGE}"
  "Version|${VERSION}"
  "Section|editors"
  "Maintainer|Tessary authors <tessary@example.org>")
foreach(entry IN LISTS expected_fields)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 field)
  list(GET entry 1 value)
  execute_process(COMMAND ${DPKG_DEB} -f ${deb} ${field}
    OUTPUT_VARIABLE actual OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT actual STREQUAL value)
    message(FATAL_ERROR "control field ${field} is '${actual}', expected '${value}'")
  endif()
endforeach()
execute_process(COMMAND ${DPKG_DEB} -f ${deb} Depends
  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(dep IN LISTS DEPENDS)
  if(NOT depends MATCHES "(^|, )${dep}( |,|$)")
    message(FATAL_ERROR "Depends lacks ${dep}: '${depends}'")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
message(STATUS "${deb} holds ${FILES}; Depends: ${depends}")
