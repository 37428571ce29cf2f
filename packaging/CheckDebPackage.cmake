# Builds the Debian package in a scratch folder, then checks its name, file list, control fields
# and dependencies, and has lintian review it. Run by ctest with -P; the variables come from
# packaging/CMakeLists.txt (PLUGIN_DEPENDS and COMPLETIONS may be empty).
foreach(var CPACK DPKG_DEB LINTIAN OBJDUMP CONFIG SCRATCH PACKAGE VERSION MAINTAINER FILES)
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

# Each bash completion arrives as a data file that bash, with nothing else loaded, reads and
# that then completes the program it is named after.
foreach(path IN LISTS COMPLETIONS)
  string(REGEX MATCH "(^|\n)-rw-r--r--[^\n]* \\./usr/${path}\n" data "${listing}")
  if(NOT data)
    message(FATAL_ERROR "/usr/${path} is not a regular file of mode 0644:\n${listing}")
  endif()
endforeach()

# Control fields: who it is from, where it files, and the run-time libraries it pulls in.
set(expected_fields
  "Package|${PACKAGE}"
  "Version|${VERSION}"
  "Section|editors"
  "Maintainer|${MAINTAINER}")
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
# Depends names exactly the packages holding the libraries the programs load: those the dynamic
# linker reads from their NEEDED entries, plus the plug-ins Qt loads by name.
execute_process(COMMAND ${DPKG_DEB} -f ${deb} Depends
  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE " *\\([^)]*\\)" "" named "${depends}")
string(REPLACE ", " ";" named "${named}")
list(SORT named)

execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${SCRATCH}/root RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed")
endif()
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
  OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB programs ${SCRATCH}/root/usr/bin/*)
set(sonames "")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${program} failed")
  endif()
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE "NEEDED +" "" entry "${entry}")
    list(APPEND sonames ${entry})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES sonames)
set(loaded ${PLUGIN_DEPENDS})
foreach(soname IN LISTS sonames)
  execute_process(COMMAND dpkg -S "*/${multiarch}/${soname}"
    OUTPUT_VARIABLE owners RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "no installed package holds ${soname}")
  endif()
  string(REGEX MATCHALL "(^|\n)[^:,\n]+" owners "${owners}")
  string(REPLACE "\n" "" owners "${owners}")
  list(APPEND loaded ${owners})
endforeach()
list(REMOVE_DUPLICATES loaded)
list(SORT loaded)
if(NOT named STREQUAL loaded)
  message(FATAL_ERROR "Depends is '${depends}'\nbut the programs load ${sonames}\n"
                      "from ${loaded} (plug-ins: ${PLUGIN_DEPENDS})")
endif()

foreach(path IN LISTS COMPLETIONS)
  get_filename_component(program ${path} NAME)
  execute_process(COMMAND bash --norc --noprofile -c ". \"$1\" && complete -p \"$2\""
                          bash ${SCRATCH}/root/usr/${path} ${program}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "^complete -F [^ ]+ ${program}$")
    message(FATAL_ERROR "bash reading /usr/${path} (${rc}) said '${out}' '${err}'")
  endif()
endforeach()

# Lintian is the reviewer Debian's archive uses; any error or warning fails the test.
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --tag-display-limit 0 ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian found problems (${rc}):\n${out}${err}")
endif()

file(REMOVE_RECURSE ${SCRATCH})
message(STATUS "${deb} holds ${FILES}; Depends: ${depends}")
