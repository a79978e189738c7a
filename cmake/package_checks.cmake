# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
# It refuses a Debian package that would install and then not work as its
# manual pages and description say.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Without dpkg-shlibdeps, cpack would write a package with no Depends at
  # all: it would install on a machine without cairo, and tarnvik-inspect
  # would not start there.
  cmake_policy(SET CMP0109 NEW)  # a program is what may be executed, as cpack finds it
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps is not installed (Debian: dpkg-dev): the package's "
                        "dependencies cannot be computed")
  endif()
  if(NOT CPACK_TARNVIK_DRAWS_FIGURES)
    message(FATAL_ERROR "tarnvik-inspect was built without cairo and draws no figures: install "
                        "libcairo2-dev, configure the build again and build it before packaging")
  endif()
endif()
