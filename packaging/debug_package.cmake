# Run by CPack after it has made the packages: puts right the debug-symbols
# package (lab6-dbgsym_*.ddeb) that CPack's DEB generator makes beside the
# stripped program's package. As CPack makes it, its md5sums file names the
# debugging file by a path in the build tree, and it has no copyright file or
# changelog. Here it is unpacked, its debugging file made not executable, its
# documentation directory made a link to the program's (which it depends on
# at the same version, so Debian's policy allows it), its md5sums written
# afresh, and it is packed again.

find_program(dpkg_deb dpkg-deb REQUIRED)

set(packages ${CPACK_PACKAGE_FILES})
if(NOT packages)
  file(GLOB packages "${CPACK_PACKAGE_DIRECTORY}/*.ddeb")
endif()

foreach(package IN LISTS packages)
  if(NOT package MATCHES "-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${dpkg_deb} --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE debug_files RELATIVE "${tree}" "${tree}/usr/lib/debug/*.debug")
  foreach(debug_file IN LISTS debug_files)
    file(CHMOD "${tree}/${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()

  file(MAKE_DIRECTORY "${tree}/usr/share/doc")
  file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)

  file(READ "${tree}/DEBIAN/control" control)
  if(NOT control MATCHES "(^|\n)Source:")
    string(REGEX REPLACE "(^|\n)(Package: [^\n]*\n)" "\\1\\2Source: ${CPACK_PACKAGE_NAME}\n" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(IS_SYMLINK "${tree}/${file}")
      continue()
    endif()
    file(MD5 "${tree}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")

  execute_process(COMMAND ${dpkg_deb} --root-owner-group --build "${tree}" "${package}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
