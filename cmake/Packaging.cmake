# `cpack -G DEB` in the build folder makes bmp-byte-table_VERSION_ARCH.deb:
# Debian package names cannot hold underscores.
set(CPACK_PACKAGE_NAME bmp-byte-table)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "bmp_byte_table maintainers <maintainers@users.noreply.c-seed-e7bd0c04.example>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Turns a 1-bit BMP picture into assembler .byte tables
 bmp_byte_table reads a monochrome BMP file, such as a sheet of sprites or the
 glyphs of a character set, and writes assembler source with one .byte value
 for every 8-pixel cell of every pixel row, for programs on 8-bit computers,
 consoles and microcontrollers.")
# The run-time dependencies are read off the built program by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
