# The run-time of the Windows editor, laid out beside the programs: Qt's DLLs and plug-ins and
# MinGW's C++ run-time. tessary.exe and its window tests are built into one folder that holds
# them all, so each runs under Wine (or on Windows) as it is, and the package is that folder's
# copy.

# The packages (packaging/windows), which the installer test needs to find.
set(TESSARY_WINDOWS_PACKAGE_NAME Tessary-${PROJECT_VERSION}-windows-x64)
set(TESSARY_WINDOWS_PACKAGES ${CMAKE_BINARY_DIR}/packages)
set(TESSARY_WINDOWS_STAGE ${CMAKE_BINARY_DIR}/packaging/windows/stage)

# MinGW's DLLs, from the compiler that built Qt and the programs.
set(TESSARY_WINDOWS_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    # libwinpthread lives with the MinGW-w64 libraries, not the compiler's.
    set(_path ${CMAKE_FIND_ROOT_PATH})
    list(GET _path 0 _path)
    set(_path ${_path}/lib/${dll})
  endif()
  if(NOT EXISTS "${_path}")
    message(FATAL_ERROR "MinGW run-time ${dll} not found")
  endif()
  list(APPEND TESSARY_WINDOWS_RUNTIME_DLLS ${_path})
endforeach()

# What the editor loads from Qt: the modules and, by folder, the plug-ins (the packages ship
# these).
set(_qt ${TESSARY_QT_WINDOWS})
set(TESSARY_WINDOWS_QT_DLLS ${_qt}/bin/Qt6Core.dll ${_qt}/bin/Qt6Gui.dll ${_qt}/bin/Qt6Widgets.dll)
set(TESSARY_WINDOWS_QT_PLUGINS
  platforms/qwindows.dll
  styles/qwindowsvistastyle.dll
  imageformats/qico.dll)

# The build's own folder, where tessary.exe and the window tests are linked; beside what the
# program loads, what only the window tests load: Qt's test library and the offscreen platform.
file(MAKE_DIRECTORY ${TESSARY_WINDOWS_BIN})
file(COPY ${TESSARY_WINDOWS_RUNTIME_DLLS} ${TESSARY_WINDOWS_QT_DLLS} ${_qt}/bin/Qt6Test.dll
     DESTINATION ${TESSARY_WINDOWS_BIN})
foreach(plugin IN LISTS TESSARY_WINDOWS_QT_PLUGINS ITEMS platforms/qoffscreen.dll)
  get_filename_component(_dir ${plugin} DIRECTORY)
  file(COPY ${_qt}/plugins/${plugin} DESTINATION ${TESSARY_WINDOWS_BIN}/${_dir})
endforeach()
