# Lays out the Windows program folder and packs it twice: a zip, and an NSIS installer.
# cmake -DSTAGE=<dir> -DNAME=<Tessary-x.y.z-windows-x64> -DVERSION=x.y.z -DBIN=<runtime folder>
#       -DPLUGINS=<plugin path|plugin path, relative to the plug-in folder>
#       -DTESSARY_EXE=<exe> -DFXTCONV_EXE=<exe> -DSOURCE_DIR=<tree> -DQT_LICENSES=<dir>
#       -DSTRIP=<strip> -DOBJCOPY=<objcopy> -DNSI=<tessary.nsi>
#       -DICON=<tessary.ico> -DMAKENSIS=<makensis or empty> -DOUT=<dir> -P Package.cmake

set(_root ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${_root})

# The programs, and from the runtime folder what they load: DLLs beside them and Qt's plug-ins
# in their folders; the test-only parts of that folder (Qt's test library, the offscreen
# platform) stay behind.
file(COPY ${TESSARY_EXE} ${FXTCONV_EXE} DESTINATION ${_root})
file(GLOB _dlls ${BIN}/*.dll)
list(FILTER _dlls EXCLUDE REGEX "/Qt6Test\\.dll$")
file(COPY ${_dlls} DESTINATION ${_root})
string(REPLACE "|" ";" PLUGINS "${PLUGINS}")
foreach(_plugin IN LISTS PLUGINS)
  get_filename_component(_dir ${_plugin} DIRECTORY)
  file(COPY ${BIN}/${_plugin} DESTINATION ${_root}/${_dir})
endforeach()
file(COPY_FILE ${SOURCE_DIR}/LICENSE ${_root}/LICENSE.txt)
file(COPY ${SOURCE_DIR}/packaging/windows/README.txt DESTINATION ${_root})
if(QT_LICENSES AND EXISTS ${QT_LICENSES})
  file(COPY ${QT_LICENSES}/ DESTINATION ${_root}/licenses/qt)
endif()

# What ships is stripped: debug information is more than half of every program and DLL (the
# folder would be 60 MB instead of 26). It stays beside the packages, one <file>.debug per binary
# in ${NAME}-debug, which the shipped file names (.gnu_debuglink): copied next to the binaries,
# a debugger finds it. The build's own binaries, which the tests run, keep theirs.
set(_debug ${OUT}/${NAME}-debug)
file(REMOVE_RECURSE ${_debug})
file(GLOB_RECURSE _binaries RELATIVE ${_root} ${_root}/*.exe ${_root}/*.dll)
foreach(_binary IN LISTS _binaries)
  get_filename_component(_dir ${_debug}/${_binary} DIRECTORY)
  file(MAKE_DIRECTORY ${_dir})
  set(_file ${_root}/${_binary})
  execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${_file} ${_debug}/${_binary}.debug
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${STRIP} --strip-all ${_file} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${OBJCOPY} --add-gnu-debuglink=${_debug}/${_binary}.debug ${_file}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The zip holds the folder itself, so it unpacks into one folder of its own.
file(MAKE_DIRECTORY ${OUT})
file(REMOVE ${OUT}/${NAME}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/${NAME}.zip --format=zip ${NAME}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE _failed)
if(_failed)
  message(FATAL_ERROR "Could not make ${OUT}/${NAME}.zip")
endif()

if(NOT MAKENSIS)
  message(STATUS "makensis not found (Debian package nsis): no installer made")
  return()
endif()

# What the installer puts in and the uninstaller takes out, file by file, from the folder as it is.
file(GLOB_RECURSE _files RELATIVE ${_root} ${_root}/*)
list(SORT _files)
set(_install "")
set(_uninstall "")
set(_dirs "")
foreach(_file IN LISTS _files)
  get_filename_component(_dir ${_file} DIRECTORY)
  string(REPLACE "/" "\\" _win ${_file})
  string(REPLACE "/" "\\" _windir "${_dir}")
  string(APPEND _install "SetOutPath \"$INSTDIR\\${_windir}\"\nFile \"${_root}/${_file}\"\n")
  string(APPEND _uninstall "Delete \"$INSTDIR\\${_win}\"\n")
  # The file's folder and every folder above it, up to the install folder.
  while(_dir)
    list(APPEND _dirs ${_dir})
    get_filename_component(_dir ${_dir} DIRECTORY)
  endwhile()
endforeach()
string(APPEND _install "SetOutPath \"$INSTDIR\"\n")
# Folders deepest first, each only when emptied.
list(REMOVE_DUPLICATES _dirs)
list(SORT _dirs ORDER DESCENDING)
foreach(_dir IN LISTS _dirs)
  string(REPLACE "/" "\\" _windir ${_dir})
  string(APPEND _uninstall "RMDir \"$INSTDIR\\${_windir}\"\n")
endforeach()
set(_lists ${STAGE}/nsis)
file(MAKE_DIRECTORY ${_lists})
file(WRITE ${_lists}/files.nsh "${_install}")
file(WRITE ${_lists}/unfiles.nsh "${_uninstall}")
# The uninstaller first: the installer carries it.
execute_process(COMMAND ${MAKENSIS} -V2 -DUNINSTALLER -DVERSION=${VERSION} -DICON=${ICON}
                        -DLISTS=${_lists} -DOUTFILE=${_lists}/uninstall.exe ${NSI}
  RESULT_VARIABLE _failed)
if(_failed)
  message(FATAL_ERROR "makensis could not make the uninstaller")
endif()
execute_process(COMMAND ${MAKENSIS} -V2 -DVERSION=${VERSION} -DICON=${ICON} -DLISTS=${_lists}
                        -DOUTFILE=${OUT}/${NAME}-setup.exe ${NSI}
  RESULT_VARIABLE _failed)
if(_failed)
  message(FATAL_ERROR "makensis could not make ${OUT}/${NAME}-setup.exe")
endif()
