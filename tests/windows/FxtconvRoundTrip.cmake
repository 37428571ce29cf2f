# fxtconv.exe under Wine: text to FXT and back through files and through standard input and
# output, byte for byte. Standard streams left in text mode would turn each LF into CR LF, and
# a ^Z (0x1A) on input would end it early. Run by ctest with -P.
cmake_minimum_required(VERSION 3.25)
foreach(var RUN FXTCONV SCRATCH)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "FxtconvRoundTrip.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
# One LF-ended line per entry, one entry holding a ^Z, one a byte above 0x7F.
string(ASCII 26 ctrl_z)
string(ASCII 233 e_acute)
set(text "[0001]first line\n[0002]with ${ctrl_z} inside\n[0003]caf${e_acute}\n")
file(WRITE ${SCRATCH}/in.txt "${text}")

function(fxtconv)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "INPUT_FILE;OUTPUT_FILE" "ARGS")
  set(redirect "")
  if(arg_INPUT_FILE)
    list(APPEND redirect INPUT_FILE ${arg_INPUT_FILE})
  endif()
  if(arg_OUTPUT_FILE)
    list(APPEND redirect OUTPUT_FILE ${arg_OUTPUT_FILE})
  endif()
  execute_process(COMMAND ${RUN} ${FXTCONV} ${arg_ARGS} ${redirect}
    WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fxtconv ${arg_ARGS} failed (${rc}): ${err}")
  endif()
endfunction()

function(expect_same_bytes expected actual what)
  file(READ ${expected} want HEX)
  file(READ ${actual} got HEX)
  if(NOT want STREQUAL got)
    message(FATAL_ERROR "${what}: ${actual} differs from ${expected}\n  want ${want}\n  got  ${got}")
  endif()
endfunction()

# Files named on the command line.
fxtconv(ARGS encode in.txt -o file.fxt)
fxtconv(ARGS decode file.fxt -o file.txt)
expect_same_bytes(${SCRATCH}/in.txt ${SCRATCH}/file.txt "file round trip")

# The same through standard input and output.
fxtconv(ARGS encode INPUT_FILE ${SCRATCH}/in.txt OUTPUT_FILE ${SCRATCH}/piped.fxt)
expect_same_bytes(${SCRATCH}/file.fxt ${SCRATCH}/piped.fxt "encode from stdin to stdout")
fxtconv(ARGS decode INPUT_FILE ${SCRATCH}/piped.fxt OUTPUT_FILE ${SCRATCH}/piped.txt)
expect_same_bytes(${SCRATCH}/in.txt ${SCRATCH}/piped.txt "decode from stdin to stdout")

file(REMOVE_RECURSE ${SCRATCH})
