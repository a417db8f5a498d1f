# The Debian package, built with CPack's DEB generator:
#
#   cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release && cmake --build build-deb -j2 && (cd build-deb && cpack -G DEB)
#
# zelk, zelk-svg and zelk-text (text mode, linked with HarfBuzz), the manual
# pages, the bash, zsh and fish completions, the licence, the changelog and the README.
# Depends comes from the binaries (dpkg-shlibdeps): HarfBuzz and FriBiDi among them.

# Debian wants compressed manual pages and changelog, without timestamps.
find_program(GZIP gzip REQUIRED)
set(zelk_packaging_files)
foreach(source man/zelk.1 man/zelk-svg.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
                     COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}.gz
                     DEPENDS ${source} VERBATIM)
  list(APPEND zelk_packaging_files ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}.gz)
endforeach()
add_custom_target(zelk_compressed_docs ALL DEPENDS ${zelk_packaging_files})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/zelk.1.gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/zelk-svg.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz packaging/copyright README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zelk)
install(FILES completion/zelk.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zelk)
install(FILES completion/zelk.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zelk-svg)
# fish loads a command's completions from a file of its name.
install(FILES completion/zelk.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d RENAME zelk.fish)
install(FILES completion/zelk.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d RENAME zelk-svg.fish)
# zsh's function path holds vendor-completions; one function serves both.
install(FILES completion/_zelk DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The zelk developers")
set(CPACK_PACKAGE_CONTACT "The zelk developers <developers@zelk.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "outlines of a string's characters from a TrueType font, as text")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "zelk reads a TrueType font and prints the outlines of a string's characters
as scene text: one object block per character, each contour a list of points
in em units, the characters placed one after another. Its text mode reads
the string as UTF-8, in lines and runs of mixed directions (FriBiDi), and
shapes it with HarfBuzz: kerning, ligatures, marks,
right-to-left scripts and composite glyphs. zelk-svg draws the outlines as
an SVG picture.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by zelk-text at run time, for WOFF2 files, fonts by name and
# paragraphs wrapped at a width (ICU): not in
# what the binaries link, so named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libwoff1, libfontconfig1, libicu72")
# Thai broken between libthai's words where it is there, else ICU's.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libthai0")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
