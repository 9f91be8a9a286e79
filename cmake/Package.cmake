# The Debian package (cpack -G DEB in a build folder): what `cmake --install` puts under /usr.
# Its dependencies come from the shared libraries the programs use (dpkg-shlibdeps); the MIME,
# desktop and icon caches are brought up to date by the triggers of their Debian packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rudiv-terminal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR RUDIV)
set(CPACK_PACKAGE_CONTACT "RUDIV internet terminal developers <rudiv-terminal@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "RUDIV internet terminal: pay web orders with a RUDIV card")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The client of the RUDIV internet terminal. With the RUDIV payment card in any PC/SC\n\
smart-card reader it pays a merchant's web order (a .rudiv file the browser hands over) from\n\
the card or from the bank account behind it, shows the card's purses and checks, asks the\n\
account balance, loads the card, changes its PINs and keeps every receipt. Russian and\n\
Ukrainian. rudiv-console is the same terminal as text.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries: the metric-compatible fonts the display is laid out with.
# Opened at run time, so the shared-library scan cannot see them: libcurl on the first server
# request, libcrypto on the first sealed frame, libsecret on the first secret, the SQLite driver
# by the help window's search index.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation2, libcurl4 (>= 7.68.0), libssl3 (>= 3.0.0), libsecret-1-0, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pcscd, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
include(CPack)
