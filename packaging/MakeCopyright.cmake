# Writes the Debian copyright file (machine-readable format 1.0) from the LICENSE at the top of the
# tree, so the licence text exists once. Run with -P; LICENSE and OUTPUT come from the caller.
cmake_minimum_required(VERSION 3.25)
foreach(var LICENSE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakeCopyright.cmake needs -D${var}=...")
  endif()
endforeach()

file(STRINGS ${LICENSE} lines)
# The licence starts with its title and the copyright line; its body is what follows them.
set(holder "")
set(body "")
set(in_body FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(holder "${CMAKE_MATCH_1}")
  elseif(holder AND (in_body OR NOT line STREQUAL ""))
    set(in_body TRUE)
    if(line STREQUAL "")
      string(APPEND body " .\n")
    else()
      string(APPEND body " ${line}\n")
    endif()
  endif()
endforeach()
if(holder STREQUAL "" OR body STREQUAL "")
  message(FATAL_ERROR "${LICENSE} has no \"Copyright (c) ...\" line followed by the licence text")
endif()

file(WRITE ${OUTPUT}.tmp
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tessary

Files: *
Copyright: ${holder}
License: Expat
${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
