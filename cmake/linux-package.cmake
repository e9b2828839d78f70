# What the Linux programs install beside themselves, and the Debian package
# made of it (scripts/package-linux, CPack's DEB generator): hicolor PNG icons
# drawn from the SVG with rsvg-convert, AppStream metainfo, manual pages,
# completions for bash, zsh and fish, README, the copyright file and a
# changelog. The version is the project's; the dates are SOURCE_DATE_EPOCH's
# when it is set.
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

set(QUORRIN_DOC_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/quorrin)
set(linux ${PROJECT_SOURCE_DIR}/resources/linux)
set(out ${PROJECT_BINARY_DIR}/linux)
set(metainfo ${out}/${QUORRIN_APPSTREAM_ID}.metainfo.xml)
configure_file(${linux}/quorrin.metainfo.xml.in ${metainfo} @ONLY)
configure_file(${linux}/copyright.in ${out}/copyright @ONLY)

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
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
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

install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${out}/quorrin.1.gz ${out}/quorrin-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${linux}/quorrin-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quorrin-cli)
install(FILES ${linux}/quorrin-cli.zsh DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        RENAME _quorrin-cli)
install(FILES ${linux}/quorrin-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${out}/copyright ${out}/changelog.gz ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorrin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorrin/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorrin)
set(CPACK_PACKAGE_VENDOR Zandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collect and download the shenqu videos of YY anchors")
set(CPACK_PACKAGE_DESCRIPTION "Quorrin collects lists of the short music videos (shenqu, 神曲) that anchors
publish on the YY live-streaming platform - the shenqu front page, the daily
and monthly charts, or every work of one anchor by YY number - shows them in a
list and downloads the chosen videos as MP4 files into a folder of your
choice. The window is Chinese, as the platform is.
.
The terminal program quorrin-cli does the same harvests and downloads for
scripts and scheduled jobs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORRIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUORRIN_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORRIN_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's texts are Chinese: without a CJK font they show as boxes. The
# desktop's proxy settings reach libproxy through its GNOME and PAC plugins.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, libproxy1-plugin-gsettings, libproxy1-plugin-webkit")
include(CPack)
