# Hardening for the programs we ship: the flags Debian's dpkg-buildflags gives a package built with
# hardening=+all (fortified string and memory functions, stack protector, format checks, full
# RELRO and immediate binding). Optimisation and debug flags stay with CMAKE_BUILD_TYPE, so only
# the hardening part of dpkg-buildflags' answer is taken.
#
# tessary_hardening() applies them to every target defined after the call.

function(_tessary_buildflags kind out)
  set(${out} "" PARENT_SCOPE)
  if(NOT TESSARY_DPKG_BUILDFLAGS)
    return()
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${TESSARY_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    return()
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # -g and -O belong to the build type; the prefix map names this checkout.
  list(FILTER flags EXCLUDE REGEX "^-(g|O).*$|^-ffile-prefix-map=")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

macro(tessary_hardening)
  find_program(TESSARY_DPKG_BUILDFLAGS dpkg-buildflags)
  _tessary_buildflags(CPPFLAGS _tessary_cppflags)
  _tessary_buildflags(CXXFLAGS _tessary_cxxflags)
  _tessary_buildflags(LDFLAGS _tessary_ldflags)
  if(NOT _tessary_cxxflags AND NOT _tessary_ldflags)
    # Not on Debian: the same set by hand.
    set(_tessary_cppflags -D_FORTIFY_SOURCE=2)
    set(_tessary_cxxflags -fstack-protector-strong -Wformat -Werror=format-security)
    set(_tessary_ldflags -Wl,-z,relro -Wl,-z,now)
  endif()
  foreach(_flag IN LISTS _tessary_cppflags)
    if(_flag MATCHES "^-D_FORTIFY_SOURCE")
      # glibc warns that fortification needs optimisation, and the debug build has none.
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:${_flag}>)
    else()
      add_compile_options(${_flag})
    endif()
  endforeach()
  add_compile_options(${_tessary_cxxflags})
  add_link_options(${_tessary_ldflags})
  message(STATUS "Hardening: ${_tessary_cppflags} ${_tessary_cxxflags} ${_tessary_ldflags}")
endmacro()
