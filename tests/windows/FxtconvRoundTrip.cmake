# fxtconv.exe under Wine: text to FXT and back through files and through standard input and
# output, byte for byte. Standard streams left in text mode would turn each LF into CR LF, and
# a ^Z (0x1A) on input would end it early. Names outside ASCII must reach the system whole, and
# failures must name the file with the system's reason and leave nothing behind. Run by ctest
# with -P.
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
# U+00E9 and U+0436 in UTF-8, for a file name.
string(ASCII 195 169 e_acute_utf8)
string(ASCII 208 182 zhe_utf8)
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

# A name outside ASCII, which the ANSI code page of a narrow main would not carry.
set(name "caf${e_acute_utf8}-${zhe_utf8}")
fxtconv(ARGS encode in.txt -o "${name}.fxt")
fxtconv(ARGS decode "${name}.fxt" -o "${name}.txt")
expect_same_bytes(${SCRATCH}/in.txt "${SCRATCH}/${name}.txt" "round trip through UTF-8 names")

# Failures: exit status, the message on standard error, and no output file or temporary left.
file(MAKE_DIRECTORY ${SCRATCH}/folder)
file(WRITE ${SCRATCH}/plain.txt "no bracket at the start\n")
file(COPY_FILE ${SCRATCH}/file.fxt ${SCRATCH}/locked.fxt)
file(CHMOD ${SCRATCH}/locked.fxt PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
set(failures
  "decode|missing.fxt|-o|out.fxt|1|missing.fxt: No such file or directory"
  "decode|folder|-o|out.fxt|1|folder: Is a directory"
  "encode|in.txt|-o|folder|1|folder: Is a directory"
  "encode|in.txt|-o|no-folder/out.fxt|1|no-folder/out.fxt: No such file or directory"
  "encode|in.txt|-o|locked.fxt|1|locked.fxt: Permission denied"
  "encode|plain.txt|-o|out.fxt|1|plain.txt: the text does not begin with"
  "encode|in.txt|-x|out.fxt|2|invalid option -- 'x'"
  # The command line is read as on Linux, with GNU getopt_long's messages (MinGW's own
  # getopt_long is BSD's): a mistake before -h wins over it.
  "encode|in.txt|-xh|out.fxt|2|invalid option -- 'x'"
  "encode|in.txt|--fo=yes|out.fxt|2|option '--force' doesn't allow an argument"
  "encode|in.txt|--f|out.fxt|2|option '--f' is ambiguous"
  "encode|in.txt|-f|--out|2|option '--output' requires an argument"
)
foreach(case IN LISTS failures)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 4 want_rc)
  list(GET fields 5 want_err)
  list(SUBLIST fields 0 4 args)
  file(GLOB before RELATIVE ${SCRATCH} ${SCRATCH}/* ${SCRATCH}/.*)
  execute_process(COMMAND ${RUN} ${FXTCONV} ${args}
    WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL want_rc OR NOT err MATCHES "^fxtconv: ")
    message(FATAL_ERROR "fxtconv ${args}: exit ${rc}, want ${want_rc}; said: ${err}")
  endif()
  string(FIND "${err}" "${want_err}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "fxtconv ${args}: said '${err}', want '${want_err}' in it")
  endif()
  file(GLOB after RELATIVE ${SCRATCH} ${SCRATCH}/* ${SCRATCH}/.*)
  if(NOT before STREQUAL after)
    message(FATAL_ERROR "fxtconv ${args}: files before ${before}, after ${after}")
  endif()
endforeach()
expect_same_bytes(${SCRATCH}/file.fxt ${SCRATCH}/locked.fxt "a read-only target after a refusal")

file(CHMOD ${SCRATCH}/locked.fxt PERMISSIONS OWNER_READ OWNER_WRITE)
file(REMOVE_RECURSE ${SCRATCH})
