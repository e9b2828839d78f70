# What the Windows zip ships beside the programs: the notices of the
# third-party code linked into quorrin.exe and quorrin-cli.exe, found from
# their link maps (cmake/third-party-notices.sh).
set(QUORRIN_SHIPPED_PROGRAMS quorrin quorrin-cli)
set(QUORRIN_LINK_MAPS)
foreach(program IN LISTS QUORRIN_SHIPPED_PROGRAMS)
  set(map ${PROJECT_BINARY_DIR}/${program}.exe.map)
  target_link_options(${program} PRIVATE "-Wl,-Map=${map}")
  list(APPEND QUORRIN_LINK_MAPS ${map})
endforeach()
set(QUORRIN_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
add_custom_command(OUTPUT ${QUORRIN_NOTICES}
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/third-party-notices.sh write ${QUORRIN_NOTICES}
          ${QUORRIN_WINDEPS} ${PROJECT_BINARY_DIR} ${QUORRIN_LINK_MAPS}
  DEPENDS ${QUORRIN_SHIPPED_PROGRAMS} ${PROJECT_SOURCE_DIR}/cmake/third-party-notices.sh
  COMMENT "Writing the notices of the libraries linked into the shipped programs")
add_custom_target(third_party_notices ALL DEPENDS ${QUORRIN_NOTICES})
