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

install(TARGETS tovrakel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tovrakel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/tovrakel
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
