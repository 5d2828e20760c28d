# The Debian package of kavrid, built by CPack from the install rules:
#   cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DKAVRID_TESTS=OFF \
#     -DKAVRID_GZIP_MAN=ON && cmake --build build-package && \
#     (cd build-package && cpack -G DEB)
# scripts/build-package.sh does exactly this (with -DKAVRID_DEBIAN_PACKAGE=ON
# and Debian's hardening flags); `make package` runs it.

# What only the package carries, as Debian policy asks: the copyright file
# and the changelog (compressed as the manual page is, without name and time
# stamp) in /usr/share/doc/kavrid, a sample settings file in its examples
# folder; and the executable without the sections that Debian's own strip
# removes (.comment, .note).
option(KAVRID_DEBIAN_PACKAGE "Install the Debian package's documents and strip as Debian does" OFF)
if(KAVRID_DEBIAN_PACKAGE)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT changelog.gz
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    VERBATIM)
  add_custom_target(kavrid_changelog ALL DEPENDS changelog.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/kavrid.cfg
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kavrid\"
                  COMMAND_ERROR_IS_FATAL ANY)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrid)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kavrid developers <kavrid@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "append MsgArea blocks for the echo areas of SQUISH.CFG to MSGAREA.CTL")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kavrid developers <kavrid@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary in front and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kavrid, Zelmorin on its banner, is a console utility for the operator of a
bulletin-board system. It reads the EchoArea lines of the mail tosser's
configuration SQUISH.CFG and appends one numbered MsgArea block for every echo
area to MSGAREA.CTL, the message-area control file of the BBS, after asking in
the terminal for the access level and the first area number of the new areas.

It writes MSGAREA.CTL byte for byte as the DOS edition does, with CR LF line
ends, and never changes what the file already holds.")
# Dependencies from the shared libraries the executable links against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
