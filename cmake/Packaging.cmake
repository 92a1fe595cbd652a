# Installation and packaging of randveeg: the programs randveeg and
# randveeg-check, their man pages in English and Dutch, randveeg-check's
# translations and bash completion, the README, the Debian copyright and
# changelog, and the DEB and TGZ packages that CPack builds from them.
# Included by the top-level CMakeLists.txt once the randveeg target exists,
# since install(TARGETS) needs it. What belongs to randveeg-check is
# installed when the top-level directory has been read to its end, so that
# its targets may be made anywhere in the build, before or after this file.
#
# The same files land under /usr from the .deb, under the archive's top
# directory from the TGZ and under the prefix from cmake --install; Debian's
# rules (gzipped man pages and changelog, a machine-readable copyright) hold
# for all three, which keeps one layout.

# Windows has a package of its own: a zip of randveeg.exe.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
    return()
endif()

include(GNUInstallDirs)

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH randveeg_source_root)
set(randveeg_man_dir "${CMAKE_CURRENT_BINARY_DIR}/man")
set(randveeg_doc_dir "${CMAKE_CURRENT_BINARY_DIR}/doc")

# Directories that install() makes are rwxr-xr-x whatever the umask of the
# one who builds the package, as Debian wants them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Debian wants man pages and the changelog compressed with gzip -9n: -n
# leaves the file's name and time out of the gzip header, so that the same
# text always gives the same bytes, and the package is reproducible.
find_program(RANDVEEG_GZIP gzip REQUIRED)
function(randveeg_gzip source target)
    execute_process(COMMAND "${RANDVEEG_GZIP}" -9 -n -c "${source}"
                    OUTPUT_FILE "${target}"
                    RESULT_VARIABLE gzip_result)
    if(NOT gzip_result EQUAL 0)
        message(FATAL_ERROR "gzip -9n ${source} failed: ${gzip_result}")
    endif()
endfunction()

# randveeg_man_page(NAME [LANG]): man/[LANG/]NAME.1.in with the version
# filled in (@ONLY keeps the ${...} of its shell examples untouched), as
# build/man/[LANG/]NAME.1 for man -l, and gzipped beside it for installing.
# Both are made when CMake configures, and again whenever the page changes,
# since configure_file makes its input a dependency of the build system.
function(randveeg_man_page name)
    set(sub "")
    if(ARGC GREATER 1)
        set(sub "${ARGV1}/")
    endif()
    set(page "${randveeg_man_dir}/${sub}${name}.1")
    configure_file("${randveeg_source_root}/man/${sub}${name}.1.in" "${page}" @ONLY)
    randveeg_gzip("${page}" "${page}.gz")
endfunction()

foreach(program IN ITEMS randveeg randveeg-check)
    randveeg_man_page(${program})
    randveeg_man_page(${program} nl)
endforeach()

# randveeg_install_man_pages(NAME): the English and the Dutch page.
function(randveeg_install_man_pages name)
    install(FILES "${randveeg_man_dir}/${name}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    install(FILES "${randveeg_man_dir}/nl/${name}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/nl/man1")
endfunction()

# randveeg_install_program(TARGET): the program in bin. A stripped install
# (the packages, cmake --install --strip) also drops the .comment and .note
# sections, the compiler's name and version that nothing reads, as Debian's
# dh_strip does.
function(randveeg_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    if(NOT CMAKE_STRIP)
        return()
    endif()
    set(program "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>")
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            set(program \"${program}\")
            if(NOT IS_ABSOLUTE \"\${program}\")
                set(program \"\${CMAKE_INSTALL_PREFIX}/\${program}\")
            endif()
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                    \"\$ENV{DESTDIR}\${program}\"
                            RESULT_VARIABLE strip_result)
            if(NOT strip_result EQUAL 0)
                message(FATAL_ERROR \"strip --remove-section=.comment \${program} failed: \${strip_result}\")
            endif()
        endif()")
endfunction()

randveeg_install_program(randveeg)
randveeg_install_man_pages(randveeg)

# The documents of the package: the README, the copyright and the changelog
# under share/doc/randveeg, where Debian's tools look for them. The
# changelog's latest entry must be the version being packaged.
install(FILES "${randveeg_source_root}/README.md"
              "${randveeg_source_root}/cmake/debian/copyright"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
configure_file("${randveeg_source_root}/cmake/debian/changelog"
               "${randveeg_doc_dir}/changelog" COPYONLY)
file(STRINGS "${randveeg_doc_dir}/changelog" randveeg_changelog_head LIMIT_COUNT 1)
if(NOT randveeg_changelog_head MATCHES "^randveeg \\(${PROJECT_VERSION}\\) ")
    message(WARNING "cmake/debian/changelog: the latest entry is not for version ${PROJECT_VERSION}: "
                    "'${randveeg_changelog_head}'; add an entry for it")
endif()
randveeg_gzip("${randveeg_doc_dir}/changelog" "${randveeg_doc_dir}/changelog.gz")
install(FILES "${randveeg_doc_dir}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# randveeg-check looks for its translations at ../share/locale from the
# directory it is in, wherever the prefix is: that holds for the default
# bin and share/locale, and must hold for any other choice.
file(RELATIVE_PATH randveeg_locale_from_bin "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LOCALEDIR}")
if(NOT randveeg_locale_from_bin STREQUAL "../share/locale")
    message(WARNING "randveeg-check looks for its translations in ../share/locale from its own directory, "
                    "but CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_LOCALEDIR put them at "
                    "${randveeg_locale_from_bin}: the installed program will speak English only")
endif()

# The languages are those of po/LINGUAS: names separated by blanks or line
# ends, "#" to the end of a line a comment.
file(STRINGS "${randveeg_source_root}/po/LINGUAS" randveeg_linguas_lines)
set(randveeg_languages "")
foreach(line IN LISTS randveeg_linguas_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    separate_arguments(words UNIX_COMMAND "${line}")
    list(APPEND randveeg_languages ${words})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${randveeg_source_root}/po/LINGUAS")

function(randveeg_install_check)
    if(NOT TARGET randveeg-check)
        message(STATUS "No randveeg-check target: the packages hold randveeg alone")
        return()
    endif()
    randveeg_install_program(randveeg-check)
    randveeg_install_man_pages(randveeg-check)
    install(FILES "${randveeg_source_root}/contrib/bash-completion/randveeg-check"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
    # The catalogues as the build tree holds them for the program run from
    # there: share/locale/LANG/LC_MESSAGES beside bin.
    if(TARGET randveeg-check-translations)
        foreach(lang IN LISTS randveeg_languages)
            install(FILES "${CMAKE_BINARY_DIR}/share/locale/${lang}/LC_MESSAGES/randveeg-check.mo"
                    DESTINATION "${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES")
        endforeach()
    else()
        message(STATUS "No randveeg-check-translations target: randveeg-check is installed without its translations")
    endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL randveeg_install_check)

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME "randveeg")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Randveeg developers")
set(CPACK_PACKAGE_CONTACT "Randveeg developers <randveeg@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "check line ends and trailing blanks of text files")
set(CPACK_PACKAGE_DESCRIPTION
    "randveeg-check checks many text files and whole directory trees for the
two faults that editors hide: line ends of the wrong kind (CR LF by
default, or LF, or any one kind used consistently) and blanks at the end
of lines. It walks directories in parallel, leaves out what git ignores
and files that are not text, and reports each finding with its file and
line: as text with the blanks made visible (UTF-8 aware), as FILE:LINE:
for editors, as GitHub Actions annotations, or as JSON Lines. Its exit
status tells scripts, CI jobs and pre-commit hooks whether anything was
found. Its messages are English or Dutch.

randveeg, the program it grew from, examines one CR LF text file and
reports in Dutch, in code page 850.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Randveeg developers <randveeg@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# randveeg-check runs git in a work tree (for its files, their attributes
# and what changed), a program dpkg-shlibdeps cannot see: it is named here.
if(RANDVEEG_CHECK)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "git")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
