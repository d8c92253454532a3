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
set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tovrakel)
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(dev_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/libtovrakel-dev)
set(runtime_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/libtovrakel1)

# The directories that this install creates go again on uninstall, the prefix
# and those above it included; those that were there before stay.
install(CODE "set(tovrakel_directories \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;\
${bash_completion_dir};${fish_completion_dir};${CMAKE_INSTALL_DOCDIR};${zsh_site_dir};\
${zsh_vendor_dir};${lintian_dir};${CMAKE_INSTALL_INCLUDEDIR}/tovrakel;${cmake_package_dir};\
${pkgconfig_dir};${dev_doc_dir};${runtime_doc_dir}\")")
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

install(TARGETS tovrakel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
# The toolchain's version stamps (.comment) are of no use in an installed binary.
function(tovrakel_drop_comment_section directory file component)
  if(CMAKE_OBJCOPY AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    install(CODE "
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${directory}/${file}\"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"objcopy could not drop the .comment section\")
      endif()" COMPONENT ${component})
  endif()
endfunction()
tovrakel_drop_comment_section(${CMAKE_INSTALL_BINDIR} $<TARGET_FILE_NAME:tovrakel> tool)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tovrakel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT tool)
install(FILES completion/tovrakel DESTINATION ${bash_completion_dir} COMPONENT tool)
install(FILES completion/tovrakel.fish DESTINATION ${fish_completion_dir} COMPONENT tool)
install(FILES LICENSE doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
# Decided when installing, as the prefix may be given only then (CPack installs
# under /usr). Only a package needs lintian's overrides.
install(CODE "set(tovrakel_source \"${CMAKE_CURRENT_SOURCE_DIR}\")" COMPONENT tool)
install(CODE "set(tovrakel_zsh_site \"${zsh_site_dir}\")" COMPONENT tool)
install(CODE "set(tovrakel_zsh_vendor \"${zsh_vendor_dir}\")" COMPONENT tool)
install(CODE "set(tovrakel_lintian \"${lintian_dir}\")" COMPONENT tool)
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
]] COMPONENT tool)

# The library for programs that embed the scan: its headers, the library, a
# CMake package (find_package(tovrakel CONFIG), target tovrakel::tovrakel) and
# a pkg-config file, which finds the prefix from where it was installed.
# A shared library is a package of its own, libtovrakel1, as Debian ships
# them; libtovrakel-dev then holds the link that the linker follows.
set(library_component dev)
if(BUILD_SHARED_LIBS)
  set(library_component runtime)
endif()
install(TARGETS tovrakel_library EXPORT tovrakel_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${library_component}
                NAMELINK_COMPONENT dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${library_component})
install(FILES include/tovrakel/tovrakel.h include/tovrakel/tovrakel.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tovrakel COMPONENT dev)
install(EXPORT tovrakel_targets NAMESPACE tovrakel:: FILE tovrakel-targets.cmake
        DESTINATION ${cmake_package_dir} COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/tovrakel-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tovrakel-config.cmake INSTALL_DESTINATION ${cmake_package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tovrakel-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tovrakel-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/tovrakel-config-version.cmake
        DESTINATION ${cmake_package_dir} COMPONENT dev)
# The library directory's depth below the prefix, for the pkg-config file.
file(RELATIVE_PATH pkgconfig_to_prefix /prefix/${pkgconfig_dir} /prefix)
set(pkgconfig_cflags "")
if(BUILD_SHARED_LIBS AND WIN32)
  set(pkgconfig_cflags " -DTOVRAKEL_SHARED")
endif()
configure_file(cmake/tovrakel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tovrakel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tovrakel.pc DESTINATION ${pkgconfig_dir} COMPONENT dev)
install(FILES doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${dev_doc_dir}
        COMPONENT dev)
if(BUILD_SHARED_LIBS)
  install(FILES doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${runtime_doc_dir} COMPONENT runtime)
  tovrakel_drop_comment_section(${CMAKE_INSTALL_LIBDIR} $<TARGET_FILE_NAME:tovrakel_library>
                                runtime)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${lintian_dir}\" TYPE FILE
           RENAME libtovrakel1 FILES \"${CMAKE_CURRENT_SOURCE_DIR}/doc/libtovrakel1.lintian-overrides\")
    endif()" COMPONENT runtime)
endif()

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
set(CPACK_PACKAGE_CONTACT "tovrakel authors <tovrakel@example.org>")
set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "search binary files for numbers and strings\n"
    "tovrakel reads the first bytes of a file and lists, with their hexadecimal\n"
    "offsets, the 4-byte integers, 4-byte floats and 8-byte doubles that lie\n"
    "within chosen bounds, and the runs of printable ASCII text. It helps to\n"
    "reverse-engineer file formats, save files and firmware images.")
string(REPLACE ";" "" CPACK_DEBIAN_TOOL_DESCRIPTION "${CPACK_DEBIAN_TOOL_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Two packages: the tool, and libtovrakel-dev for programs that embed the scan.
# The first line of each description is its synopsis (no summary of CPack's
# own is put before it).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool dev)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tovrakel)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtovrakel-dev)
# The programs' dependencies come from what they link (dpkg-shlibdeps). A
# static libtovrakel.a links nothing itself: what it calls is in the C library
# of the program that it is linked into.
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libc6-dev | libc-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "library that searches binary data for numbers and strings\n"
    "libtovrakel finds, in bytes that a program holds, the 4-byte integers,\n"
    "4-byte floats and 8-byte doubles that lie within chosen bounds, and the\n"
    "runs of printable ASCII text, each with its offset, and writes the report\n"
    "of the tovrakel tool or hands over each find. This package holds the C and\n"
    "C++ headers, the static library, a CMake package and a pkg-config file.")
string(REPLACE ";" "" CPACK_DEBIAN_DEV_DESCRIPTION "${CPACK_DEBIAN_DEV_DESCRIPTION}")
if(BUILD_SHARED_LIBS)
  list(APPEND CPACK_COMPONENTS_ALL runtime)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtovrakel1)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
      "library that searches binary data for numbers and strings\n"
      "libtovrakel finds, in bytes that a program holds, the 4-byte integers,\n"
      "4-byte floats and 8-byte doubles that lie within chosen bounds, and the\n"
      "runs of printable ASCII text, each with its offset. This package holds\n"
      "the shared library.")
  string(REPLACE ";" "" CPACK_DEBIAN_RUNTIME_DESCRIPTION "${CPACK_DEBIAN_RUNTIME_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  configure_file(doc/libtovrakel1.symbols ${CMAKE_CURRENT_BINARY_DIR}/debian/symbols @ONLY)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian/symbols
      ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libtovrakel1 (= ${PROJECT_VERSION})")
endif()
# The Python package, python3-tovrakel, when the module is built: into
# Debian's dist-packages, for the interpreter that it was built for.
# A shared build makes none: CPack would take the module for a shared library
# of the package's and warn that it has no SONAME.
if(TARGET tovrakel_python AND NOT BUILD_SHARED_LIBS)
  set(python_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/python3-tovrakel)
  install(FILES doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${python_doc_dir} COMPONENT python EXCLUDE_FROM_ALL)
  if(CMAKE_OBJCOPY)
    install(CODE "
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TOVRAKEL_PYTHON_DIR}/tovrakel/$<TARGET_FILE_NAME:tovrakel_python>\"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"objcopy could not drop the .comment section\")
      endif()" COMPONENT python EXCLUDE_FROM_ALL)
  endif()
  # clang leaves the module no checked call (see the file); GCC keeps some.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    install(CODE "
      if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${lintian_dir}\" TYPE FILE
             RENAME python3-tovrakel FILES \"${CMAKE_CURRENT_SOURCE_DIR}/doc/python3-tovrakel.lintian-overrides\")
      endif()" COMPONENT python EXCLUDE_FROM_ALL)
  endif()
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tovrakel)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module links the C library and the C++ runtime: computed, beside the
  # Python and NumPy versions named below.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
  math(EXPR python_next_minor "${Python_VERSION_MINOR} + 1")
  set(python_version ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR})
  # The module is built for one Python version, and reads NumPy's arrays
  # through its binary interface (abi9: NumPy 1.x).
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${python_version}~), python3 (<< ${Python_VERSION_MAJOR}.${python_next_minor}), python3-numpy, python3-numpy-abi9")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-dask, python3-distributed, python3-pandas")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "search binary data for numbers and strings (Python 3)\n"
      "tovrakel finds, in files of any size or in bytes that a program holds, the\n"
      "4-byte integers, 4-byte floats and 8-byte doubles that lie within chosen\n"
      "bounds, and the runs of printable ASCII text, each with its offset. This\n"
      "package holds its Python 3 module: the finds as NumPy arrays, the report of\n"
      "the tovrakel tool, scans on every core, and with Dask, a DataFrame of the\n"
      "finds of many files spread over a cluster.")
  string(REPLACE ";" "" CPACK_DEBIAN_PYTHON_DESCRIPTION "${CPACK_DEBIAN_PYTHON_DESCRIPTION}")
endif()
include(CPack)
