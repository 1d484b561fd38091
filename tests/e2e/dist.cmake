# The Debian package from this tree (cpack -G DEB): contents, dependencies, the validators of the
# desktop entry and the AppStream file, copyright and changelog, lintian, man pages, icons, and
# the packaged program started as its desktop entry starts it, against tovak-sandbox, and on an
# Xvfb of its own for its window's class. Runs as root or not, without a desktop.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
find_program(LINTIAN lintian REQUIRED)
find_program(XVFB Xvfb REQUIRED)
find_program(XPROP xprop REQUIRED)
tzm_add_test(NAME package_test LABELS e2e package TIMEOUT 900
    SOURCES PackageTest.cpp
    LIBS tzm_client tzm_test_support Qt6::Gui)
target_compile_definitions(package_test PRIVATE
    TZM_CPACK="${CMAKE_CPACK_COMMAND}"
    TZM_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TZM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TZM_DESKTOP_FILE_VALIDATE="${DESKTOP_FILE_VALIDATE}"
    TZM_APPSTREAMCLI="${APPSTREAMCLI}"
    TZM_DPKG_PARSECHANGELOG="${DPKG_PARSECHANGELOG}"
    TZM_LINTIAN="${LINTIAN}"
    TZM_XVFB="${XVFB}"
    TZM_XPROP="${XPROP}"
    TZM_APP_ID="${TZM_APP_ID}"
    TZM_VERSION="${PROJECT_VERSION}"
    TZM_DEBIAN_VERSION="${TZM_DEBIAN_VERSION}")
# cpack installs what the build made: everything the package holds must be built first.
add_dependencies(package_test tovak-manager tovak-cli tzm_man_pages tzm_changelog tzm_icon_pngs)
