# Installation and packaging of randveeg: the program, the randveeg-check
# wrapper, the man pages and the README, and the DEB and TGZ packages that
# CPack builds from them. Included by the top-level CMakeLists.txt once the
# randveeg target exists, since install(TARGETS) needs it.

include(GNUInstallDirs)

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH randveeg_source_root)
set(randveeg_man_dir "${CMAKE_CURRENT_BINARY_DIR}/man")

# The pages carry the project's version; @ONLY keeps the ${...} of their
# shell examples untouched.
configure_file("${randveeg_source_root}/man/randveeg.1.in"
               "${randveeg_man_dir}/randveeg.1" @ONLY)
configure_file("${randveeg_source_root}/man/nl/randveeg.1.in"
               "${randveeg_man_dir}/nl/randveeg.1" @ONLY)
configure_file("${randveeg_source_root}/man/randveeg-check.1.in"
               "${randveeg_man_dir}/randveeg-check.1" @ONLY)

install(TARGETS randveeg RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(PROGRAMS "${randveeg_source_root}/contrib/randveeg-check"
        DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${randveeg_man_dir}/randveeg.1" "${randveeg_man_dir}/randveeg-check.1"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${randveeg_man_dir}/nl/randveeg.1"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/nl/man1")
install(FILES "${randveeg_source_root}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME "randveeg")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Randveeg developers")
set(CPACK_PACKAGE_CONTACT "Randveeg developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "check CR LF line ends and list blanks before line ends")
set(CPACK_PACKAGE_DESCRIPTION
    "Randveeg examines one text file whose lines end in CR LF and never
changes it. It first validates the line ends: it counts CR, LF and CR LF
pairs over the whole file and reports a mix of line-end types, or line
ends that are too rare for the file's size. It then lists every line whose
text ends in blanks (SPACE, TAB), with its number, its text and the count,
and a summary. All output is Dutch, in code page 850.

The package also holds randveeg-check, a wrapper that runs randveeg on
several files and turns the outcome into an exit status, for scripts, CI
jobs and pre-commit hooks.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Randveeg developers")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
