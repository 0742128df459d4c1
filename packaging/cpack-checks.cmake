# Read by cpack before each package is made.
if(CPACK_GENERATOR STREQUAL "DEB")
    # Without them CPack would write only the Depends written here by hand,
    # and the package would install on a machine that cannot run it.
    find_program(dpkg_shlibdeps dpkg-shlibdeps)
    find_program(file_utility file)
    if(NOT dpkg_shlibdeps OR NOT file_utility)
        message(FATAL_ERROR "A Debian package needs dpkg-shlibdeps (package dpkg-dev) and file to find the "
                            "packages of the libraries it uses; scripts/package deb installs them.")
    endif()
endif()
