# Removes what an install put in place, as MANIFEST lists it: the files, then
# the directories that the install created (the lines ending in "/", deepest
# first) where they are left empty.
#   cmake -DMANIFEST=build/uninstall_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no install from this build directory is recorded "
                      "in ${MANIFEST}. cmake --install records one unless DESTDIR is set; "
                      "what was installed under a DESTDIR goes with that directory.")
endif()
file(STRINGS "${MANIFEST}" entries)
foreach(entry IN LISTS entries)
  if(entry MATCHES "/$")
    file(GLOB left LIST_DIRECTORIES true "${entry}*")
    if(IS_DIRECTORY "${entry}" AND NOT left)
      message(STATUS "Removing ${entry}")
      file(REMOVE_RECURSE "${entry}")
    endif()
  elseif(EXISTS "${entry}" OR IS_SYMLINK "${entry}")
    message(STATUS "Removing ${entry}")
    file(REMOVE "${entry}")
    if(EXISTS "${entry}" OR IS_SYMLINK "${entry}")
      message(FATAL_ERROR "Could not remove ${entry}")
    endif()
  else()
    message(STATUS "Not there: ${entry}")
  endif()
endforeach()
# Nothing is installed any more. Both lists go, CMake's own included: written
# by "sudo cmake --install", they would be root's files in the build directory,
# which CPack and the next install as its owner could not overwrite.
get_filename_component(build "${MANIFEST}" DIRECTORY)
file(REMOVE "${MANIFEST}" "${build}/install_manifest.txt")
