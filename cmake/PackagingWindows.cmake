# The Windows build's delivery: a zip (cpack -G ZIP) of randveeg.exe and
# randveeg-check.exe with the README and the licences, all in the
# archive's top directory, so that the directory unpacked can go on PATH as
# it is (randveeg-check speaks English alone there: no catalogues). Included
# by cmake/Packaging.cmake in a build for Windows.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH randveeg_source_root)

install(TARGETS randveeg RUNTIME DESTINATION .)
if(TARGET randveeg-check)
    install(TARGETS randveeg-check RUNTIME DESTINATION .)
endif()
install(FILES "${randveeg_source_root}/README.md" DESTINATION .)
install(FILES "${randveeg_source_root}/cmake/debian/copyright" DESTINATION . RENAME COPYRIGHT.txt)
# The .exe holds mingw-w64's run-time code (linked in statically, so that
# it runs alone), whose licences ask for their notices to go with it.
set(RANDVEEG_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright CACHE FILEPATH
    "The licences of the mingw-w64 run-time that the .exe files hold")
if(EXISTS "${RANDVEEG_MINGW_COPYRIGHT}")
    install(FILES "${RANDVEEG_MINGW_COPYRIGHT}" DESTINATION . RENAME COPYRIGHT-mingw-w64.txt)
else()
    message(WARNING "${RANDVEEG_MINGW_COPYRIGHT} is missing (Debian: mingw-w64-x86-64-dev): the zip lacks the "
                    "licences of the mingw-w64 run-time it holds")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME randveeg)
set(CPACK_PACKAGE_VENDOR "Randveeg")
set(CPACK_PACKAGE_FILE_NAME "randveeg-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
