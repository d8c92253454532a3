# Installation under GNU directory names, and a Debian package made by CPack.
include(GNUInstallDirs)

# Debian ships manual pages and changelogs compressed.
set(compressed_docs "")
foreach(doc tovrakel.1 changelog)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz
    COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/doc/${doc} > ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/${doc})
  list(APPEND compressed_docs ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})

# Where everything goes, relative to the prefix given when installing. zsh looks
# in site-functions under /usr/local, while Debian's zsh looks in
# vendor-completions for what packages bring under /usr; bash-completion and
# fish look in one place under any prefix (fish under /usr/local when
# XDG_DATA_DIRS names it, as desktop sessions do).
set(bash_completion_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(fish_completion_dir ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
set(zsh_site_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
set(zsh_vendor_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
set(lintian_dir ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

# The directories that this install creates go again on uninstall, the prefix
# and those above it included; those that were there before stay.
install(CODE "set(tovrakel_directories \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;\
${bash_completion_dir};${fish_completion_dir};${CMAKE_INSTALL_DOCDIR};${zsh_site_dir};\
${zsh_vendor_dir};${lintian_dir}\")")
install(CODE [[
  set(tovrakel_new_directories "")
  foreach(directory IN LISTS tovrakel_directories)
    set(path "${CMAKE_INSTALL_PREFIX}/${directory}")
    while(NOT IS_DIRECTORY "$ENV{DESTDIR}${path}")
      list(APPEND tovrakel_new_directories "${path}/")
      get_filename_component(parent "${path}" DIRECTORY)
      if(parent STREQUAL path)
        break()
      endif()
      set(path "${parent}")
    endwhile()
  endforeach()
]])

install(TARGETS tovrakel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The toolchain's version stamps (.comment) are of no use in an installed binary.
if(CMAKE_OBJCOPY AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  install(CODE "
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tovrakel>\"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"objcopy could not drop the .comment section\")
    endif()")
endif()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tovrakel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/tovrakel DESTINATION ${bash_completion_dir})
install(FILES completion/tovrakel.fish DESTINATION ${fish_completion_dir})
install(FILES LICENSE doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Decided when installing, as the prefix may be given only then (CPack installs
# under /usr). Only a package needs lintian's overrides.
install(CODE "set(tovrakel_source \"${CMAKE_CURRENT_SOURCE_DIR}\")")
install(CODE "set(tovrakel_zsh_site \"${zsh_site_dir}\")")
install(CODE "set(tovrakel_zsh_vendor \"${zsh_vendor_dir}\")")
install(CODE "set(tovrakel_lintian \"${lintian_dir}\")")
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(zsh_dir "${tovrakel_zsh_vendor}")
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${tovrakel_lintian}" TYPE FILE
         RENAME tovrakel FILES "${tovrakel_source}/doc/lintian-overrides")
  else()
    set(zsh_dir "${tovrakel_zsh_site}")
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${zsh_dir}" TYPE FILE
       FILES "${tovrakel_source}/completion/_tovrakel")
]])

# What an install put in place, for the uninstall target: the files, then the
# directories it created (ending in "/"), deepest first. CMake's own
# install_manifest.txt will not do, as CPack overwrites it with the package's
# files. An install into a staging DESTDIR, as CPack's is, is not recorded:
# the record keeps the last install without one. Keep this the last install
# rule.
install(CODE "set(tovrakel_record \"${CMAKE_CURRENT_BINARY_DIR}/uninstall_manifest.txt\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    # An install over an earlier one creates nothing: what that one created counts.
    set(earlier "")
    if(EXISTS "${tovrakel_record}")
      file(STRINGS "${tovrakel_record}" earlier REGEX "/$")
    endif()
    set(created "")
    foreach(directory IN LISTS tovrakel_new_directories earlier)
      if(IS_DIRECTORY "${directory}")
        list(APPEND created "${directory}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES created)
    list(SORT created)
    list(REVERSE created)
    set(entries ${CMAKE_INSTALL_MANIFEST_FILES} ${created})
    list(JOIN entries "\n" entries)
    file(WRITE "${tovrakel_record}" "${entries}\n")
  endif()
]])
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/uninstall_manifest.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrakel)
set(CPACK_PACKAGE_VENDOR "The tovrakel developers")
set(CPACK_PACKAGE_CONTACT "The tovrakel developers <tovrakel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search binary files for numbers and strings")
set(CPACK_PACKAGE_DESCRIPTION
    "tovrakel reads the first bytes of a file and lists, with their hexadecimal\n"
    "offsets, the 4-byte integers, 4-byte floats and 8-byte doubles that lie\n"
    "within chosen bounds, and the runs of printable ASCII text. It helps to\n"
    "reverse-engineer file formats, save files and firmware images.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
