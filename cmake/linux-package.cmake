# What the Linux programs install beside themselves, and the two Debian
# packages made of it (scripts/package-linux, CPack's DEB generator, one
# package per install component):
#   quorrin-cli (component cli): the terminal program, its manual page, its
#     completions for bash, zsh and fish, a systemd user service and timer
#     for the daily check of the followed anchors (not enabled: each user
#     enables the timer), README and docs/; it needs libcurl,
#     PCRE2 and libproxy, no Qt, so a server or NAS takes only this.
#   quorrin (component window): the window, its desktop file, hicolor icons
#     (PNG drawn from the SVG with rsvg-convert), AppStream metainfo and
#     manual page. It depends on quorrin-cli of the same version, whose
#     README and docs it refers to (the about text, quorrin(1)), and on a CJK
#     font, without which its Chinese shows as boxes.
# Each holds its own copyright file and changelog. The version is the
# project's; the dates are SOURCE_DATE_EPOCH's when it is set.
include(GNUInstallDirs)
# The AppStream ID of the window program, reverse-DNS.
set(QUORRIN_APPSTREAM_ID org.zandrel.quorrin)
# Who ships the package and where users find the project: set by the
# packager (see README, Packages). QUORRIN_HOMEPAGE and QUORRIN_BUG_ADDRESS
# are the about text's (src/ui); a field whose option is empty is left out.
set(QUORRIN_MAINTAINER "" CACHE STRING "Maintainer of the package: \"Name <address>\" (required to package)")
set(QUORRIN_SCREENSHOT_URL "" CACHE STRING "Address of a screenshot of the window for the AppStream metainfo")

# The metainfo's links, each only when its option is set.
set(QUORRIN_METAINFO_LINKS "")
if(QUORRIN_HOMEPAGE)
  string(APPEND QUORRIN_METAINFO_LINKS "  <url type=\"homepage\">${QUORRIN_HOMEPAGE}</url>\n")
endif()
if(QUORRIN_BUG_ADDRESS)
  string(APPEND QUORRIN_METAINFO_LINKS "  <url type=\"bugtracker\">${QUORRIN_BUG_ADDRESS}</url>\n")
endif()
if(QUORRIN_SCREENSHOT_URL)
  string(APPEND QUORRIN_METAINFO_LINKS "  <screenshots>
    <screenshot type=\"default\">
      <caption>The song list filled from the daily chart</caption>
      <caption xml:lang=\"zh-CN\">从日榜采集的神曲列表</caption>
      <image>${QUORRIN_SCREENSHOT_URL}</image>
    </screenshot>
  </screenshots>\n")
endif()
set(QUORRIN_UPSTREAM_CONTACT "")
if(QUORRIN_BUG_ADDRESS)
  set(QUORRIN_UPSTREAM_CONTACT "Upstream-Contact: ${QUORRIN_BUG_ADDRESS}\n")
endif()
string(TIMESTAMP QUORRIN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QUORRIN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# README and docs/ are the terminal package's, which the window's depends on.
set(QUORRIN_DOC_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/quorrin-cli)
set(linux ${PROJECT_SOURCE_DIR}/resources/linux)
set(out ${PROJECT_BINARY_DIR}/linux)
set(metainfo ${out}/${QUORRIN_APPSTREAM_ID}.metainfo.xml)
configure_file(${linux}/quorrin.metainfo.xml.in ${metainfo} @ONLY)
configure_file(${linux}/copyright.in ${out}/copyright @ONLY)
configure_file(${linux}/quorrin-follow.service.in ${out}/quorrin-follow.service @ONLY)

find_program(QUORRIN_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QUORRIN_GZIP gzip REQUIRED)
set(generated)
foreach(size 16 24 32 48 64 128 256)
  set(png ${out}/icons/${size}x${size}/quorrin.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons/${size}x${size}
    COMMAND ${QUORRIN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
            ${PROJECT_SOURCE_DIR}/resources/quorrin.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/quorrin.svg
    COMMENT "Drawing the ${size} px icon")
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT window)
  list(APPEND generated ${png})
endforeach()
# Compressed as Debian wants them: gzip -9n keeps no name or time.
foreach(page quorrin.1 quorrin-cli.1 changelog)
  configure_file(${linux}/${page}.in ${out}/${page} @ONLY)
  add_custom_command(OUTPUT ${out}/${page}.gz
    COMMAND ${QUORRIN_GZIP} -9n -c ${out}/${page} > ${out}/${page}.gz
    DEPENDS ${out}/${page}
    COMMENT "Compressing ${page}")
  list(APPEND generated ${out}/${page}.gz)
endforeach()
add_custom_target(linux_files ALL DEPENDS ${generated})

install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
install(FILES ${out}/quorrin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT window)
install(FILES ${out}/quorrin-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
install(FILES ${linux}/quorrin-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quorrin-cli COMPONENT cli)
install(FILES ${linux}/quorrin-cli.zsh DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        RENAME _quorrin-cli COMPONENT cli)
install(FILES ${linux}/quorrin-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
        COMPONENT cli)
# User units, in /usr/lib/systemd/user where the user manager looks for a
# package's own (not the multiarch library folder).
install(FILES ${out}/quorrin-follow.service ${linux}/quorrin-follow.timer
        DESTINATION lib/systemd/user COMPONENT cli)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorrin-cli
        COMPONENT cli)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorrin-cli/docs
        COMPONENT cli)
# Debian wants a copyright file and a changelog in each package's own folder.
install(FILES ${out}/copyright ${out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorrin-cli
        COMPONENT cli)
install(FILES ${out}/copyright ${out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorrin
        COMPONENT window)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli window)
set(CPACK_PACKAGE_NAME quorrin)
set(CPACK_PACKAGE_VENDOR Zandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Each package's summary is the first line of its own description (a
# CPACK_PACKAGE_DESCRIPTION_SUMMARY would be put before both).
set(about_quorrin "Quorrin collects lists of the short music videos (shenqu, 神曲) that anchors
publish on the YY live-streaming platform - the shenqu front page, the daily
and monthly charts, or every work of one anchor by YY number - and downloads
the chosen videos as MP4 files into a folder of your choice.")
set(CPACK_DEBIAN_CLI_DESCRIPTION "collect and download YY shenqu videos from a terminal
${about_quorrin}
.
This package holds the terminal program quorrin-cli, for scripts, scheduled
jobs and machines without a desktop. The window is in the package quorrin.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "collect and download YY shenqu videos in a window
${about_quorrin}
.
This package holds the window program, whose texts are Chinese, as the
platform is. The terminal program is in the package quorrin-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE quorrin)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORRIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUORRIN_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORRIN_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME quorrin-cli)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME quorrin)
# The desktop's proxy settings reach libproxy through its GNOME and PAC
# plugins; both programs use libproxy through the terminal program's libraries.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "libproxy1-plugin-gsettings, libproxy1-plugin-webkit")
# The window's texts are Chinese: without a CJK font they show as boxes. Its
# README, docs and copyright notes are the terminal package's.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS
  "quorrin-cli (= ${PROJECT_VERSION}), fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
include(CPack)
