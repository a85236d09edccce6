# The Debian package, built by CPack (`cpack -G DEB` in a build folder; scripts/package-check
# does it all). The libraries the binaries link are found by dpkg-shlibdeps; what the
# program loads at run time without linking it is named here.
set(CPACK_PACKAGE_NAME glimmerly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Glimmerly developers")
set(CPACK_PACKAGE_CONTACT "The Glimmerly developers <glimmerly@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D photo slide show with music")
set(CPACK_PACKAGE_DESCRIPTION
  "Glimmerly shows your photos as the texture of a 3D shape turning on a stage\n\
(a cube, a sphere, a cone, a rounded cube, a disk, a plane or 3D text); the\n\
next photo arrives on a timer while your songs play one after another. A\n\
separate tools window steers the show: shapes, sizes, colours of the\n\
background and of the lights, pictures from the internet, and sharing the\n\
photo on stage with other instances on the local network.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
# Installed files and folders get the usual modes, whatever the build user's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Loaded at run time: Qt's TIFF and other picture plugins; the GStreamer elements that decode
# WAV, MP3, WMA, AAC and MIDI and play to the sound server; the MIDI sound font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-image-formats-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, \
gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly, gstreamer1.0-libav, fluid-soundfont-gm")
# The software renderer, for machines without a GL driver of their own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")

# What Debian asks of every package: the copyright, a compressed changelog and the manual
# page (lintian then reports no error and no warning; it needs no overrides).
set(GLIMMERLY_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/glimmerly)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${GLIMMERLY_DOC_DIR})
set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the changelog")
add_custom_target(glimmerly_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION ${GLIMMERLY_DOC_DIR})
set(manpage_gz ${CMAKE_BINARY_DIR}/packaging/glimmerly.1.gz)
add_custom_command(OUTPUT ${manpage_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/debian/glimmerly.1 > ${manpage_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/glimmerly.1
  COMMENT "Compressing the manual page")
add_custom_target(glimmerly_manpage ALL DEPENDS ${manpage_gz})
install(FILES ${manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
