# Debian package of the program: `cpack -G DEB` in a build directory makes
# zorva-hq_<version>_<arch>.deb from the install rules (the executable under
# /usr/bin, the desktop entry under /usr/share/applications).
#
# Library dependencies come from dpkg-shlibdeps (package dpkg-dev), which
# maps every shared library the executable links to the Debian package that
# ships it, with its minimum version. Two run-time needs are not visible as
# linked libraries and are named by hand: Qt Network loads OpenSSL with
# dlopen() when the mail window opens a TLS connection, and the mail window
# verifies servers against the system's trusted certificates.

set(ZORVA_PACKAGE_MAINTAINER "Ambrel <ambrel@example.com>" CACHE STRING
    "Maintainer field of the Debian package (\"Name <address>\")")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorva-hq)
set(CPACK_PACKAGE_VENDOR "Ambrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop hub with notebook, web browser and mail client")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3, ca-certificates")
# The long description; CPack puts the summary above it on the first line
# of the Description field.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Zorva HQ shows a column of six large buttons beside a web view of the
maker's site and opens its tools from there: a plain-text notebook that
opens, saves and prints text files; Pathwick, a tabbed web browser; a mail
client that lists the newest twenty messages of an IMAP inbox and sends
plain-text mail over SMTP with STARTTLS; and the release notes and credits.")

include(CPack)
