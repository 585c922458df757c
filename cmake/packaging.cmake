# Installing and packaging: the program, its manual page, its README, the copyright and the
# changelog, and nothing else: no test, benchmark or test-support file has an install rule.
#   cmake --install build/release --prefix /usr/local --strip   (DESTDIR honoured)
#   cmake --build build/release --target package                a .deb through CPack
include(GNUInstallDirs)

install(TARGETS applicants RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages go compressed; -n leaves the name and time out of the gzip header, so every
# build packs the same bytes. The English page, and beside it each language's under doc/LANG
# (`man -L ru applicants`).
find_program(APPLICANTS_GZIP gzip REQUIRED)
set(man_pages)
foreach(language "" ru)
  set(dir ${language})
  if(dir)
    string(APPEND dir /)
  endif()
  set(man_source ${PROJECT_SOURCE_DIR}/doc/${dir}applicants.1)
  set(man_page ${PROJECT_BINARY_DIR}/doc/${dir}applicants.1)
  add_custom_command(OUTPUT ${man_page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${man_source} ${man_page}
    COMMAND ${APPLICANTS_GZIP} -9nf ${man_page}
    DEPENDS ${man_source}
    COMMENT "Compressing the manual page ${dir}applicants.1"
    VERBATIM)
  list(APPEND man_pages ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${dir}man1)
endforeach()
add_custom_target(man_page ALL DEPENDS ${man_pages})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(APPLICANTS_MAINTAINER "Applicants maintainers <${APPLICANTS_BUG_ADDRESS}>")

# The copyright (LICENSE in Debian's format) and the changelog (CHANGELOG.md in Debian's,
# compressed as Debian wants it), where a packager and lintian look for them.
set(doc_dir ${PROJECT_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${doc_dir}/copyright
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${doc_dir}/copyright
          "-DCONTACT=${APPLICANTS_MAINTAINER}" -P ${PROJECT_SOURCE_DIR}/cmake/debian-copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/debian-copyright.cmake
  COMMENT "Writing the copyright file"
  VERBATIM)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${doc_dir}/changelog
          "-DMAINTAINER=${APPLICANTS_MAINTAINER}" -P ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
  COMMAND ${APPLICANTS_GZIP} -9nf ${doc_dir}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
  COMMENT "Writing the changelog"
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${doc_dir}/copyright ${doc_dir}/changelog.gz)
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME applicants)
set(CPACK_PACKAGE_CONTACT "${APPLICANTS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen list of university applicants for an admissions office")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "An operator keeps the list of applicants (names, sex, exam-sheet number,\n"
    "three marks), views it as tables, builds a student list with each\n"
    "applicant's total and keeps both in CP866 text data files. Command-line\n"
    "tools check data files, convert them to and from CSV and export them as\n"
    "Excel workbooks, without a terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
find_program(APPLICANTS_SHLIBDEPS dpkg-shlibdeps)
# ICU is loaded only when the web view starts, so shlibdeps cannot see it either.
if(APPLICANTS_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libicu72")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libgcc-s1, libstdc++6, libsqlite3-0, libxlsxwriter4, libcpp-httplib0.11, libicu72")
endif()
# The PostgreSQL client is loaded only for a store on PostgreSQL, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpq5")
include(CPack)
