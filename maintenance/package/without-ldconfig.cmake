# Run by CPack after it made the package (CPACK_POST_BUILD_SCRIPTS): takes out the
# postinst and postrm that CPack writes only to call ldconfig. The libraries in
# /usr/lib/habiro are the programs' own, found through their RUNPATH, never through the
# linker cache, and nothing else is done by those scripts.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  foreach(script postinst postrm)
    file(STRINGS "${tree}/DEBIAN/${script}" lines REGEX "." )
    set(other "")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^#|^set -e|ldconfig|^ *if|^ *fi|^ *then|^\\[|^exit")
        string(APPEND other "${line}\n")
      endif()
    endforeach()
    # Only a script that does nothing but call ldconfig goes.
    if(EXISTS "${tree}/DEBIAN/${script}" AND other STREQUAL "")
      file(REMOVE "${tree}/DEBIAN/${script}")
    endif()
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE "${tree}")
  if(failed)
    message(FATAL_ERROR "dpkg-deb -b ${deb} failed")
  endif()
endforeach()
