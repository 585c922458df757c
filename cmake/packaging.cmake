# Installing and packaging: the program, its manual page and its README, and nothing else:
# no test, benchmark or test-support file has an install rule.
#   cmake --install build/release --prefix /usr/local   (DESTDIR honoured)
#   cmake --build build/release --target package        a .deb through CPack
include(GNUInstallDirs)

install(TARGETS applicants RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages go compressed; -n leaves the name and time out of the gzip header, so every
# build packs the same bytes.
find_program(APPLICANTS_GZIP gzip REQUIRED)
set(man_source ${PROJECT_SOURCE_DIR}/doc/applicants.1)
set(man_page ${PROJECT_BINARY_DIR}/doc/applicants.1)
add_custom_command(OUTPUT ${man_page}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${man_source} ${man_page}
  COMMAND ${APPLICANTS_GZIP} -9nf ${man_page}
  DEPENDS ${man_source}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${man_page}.gz)
install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME applicants)
set(CPACK_PACKAGE_CONTACT "Applicants maintainers <maintainers@applicants.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen list of university applicants for an admissions office")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "An operator keeps the list of applicants (names, sex, exam-sheet number,\n"
    "three marks), views it as tables, builds a student list with each\n"
    "applicant's total and keeps both in CP866 text data files. Command-line\n"
    "tools check data files and convert them to and from CSV without a terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
find_program(APPLICANTS_SHLIBDEPS dpkg-shlibdeps)
if(APPLICANTS_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
