# The Debian package, built by `scripts/package` (cpack in the build folder): the program,
# its desktop entry, icons and catalogue data under /usr; the libraries it needs found by
# dpkg-shlibdeps from the program itself.
set(RUVO_PACKAGE_CONTACT "ruvo <ruvo@localhost>" CACHE STRING "The package's maintainer, as each office's build names it")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruvo)
set(CPACK_PACKAGE_CONTACT "${RUVO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "register of tax-invoice purchases with overdue alerts")
set(CPACK_PACKAGE_DESCRIPTION "ruvo keeps a register of enterprises and the dates of their purchases of \
tax invoices, and warns in its grid and in the notification area when one has gone past 50 or 55 days.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Chinese texts are drawn in one of these; the program asks for either. Qt's
# own texts (file dialogs, standard buttons) come in Chinese from its translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
# The package is made of what is installed, which is the program alone: packaging builds
# nothing more (scripts/package builds the program first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
