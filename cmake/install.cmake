# Installation: headers under include/zacc, the three libraries, a
# pkg-config file and a CMake package; the data library (zacc::data, the
# package's data component) with its own pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS zacc kvdms zever EXPORT zaccTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  include/zacc/zacc.h include/zacc/zacc_export.h
  include/zacc/kvdms.h include/zacc/kvdms_export.h
  include/zacc/zever.h include/zacc/zever_export.h
  include/zacc/data.h include/zacc/data_export.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zacc)

install(EXPORT zaccTargets NAMESPACE zacc:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zacc)
install(TARGETS zacc_data EXPORT zaccDataTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT zaccDataTargets NAMESPACE zacc:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zacc)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zaccConfig.cmake.in
  ${CMAKE_BINARY_DIR}/zaccConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zacc)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zaccConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zaccConfig.cmake ${CMAKE_BINARY_DIR}/zaccConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zacc)

file(RELATIVE_PATH ZACC_PC_TO_PREFIX "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zacc.pc.in ${CMAKE_BINARY_DIR}/zacc.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zacc-data.pc.in ${CMAKE_BINARY_DIR}/zacc-data.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zacc.pc ${CMAKE_BINARY_DIR}/zacc-data.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The JSON Schemas of the tools' documents (zacc-report --json, zacc-acct
# usage and its statements), which the manual pages name.
install(FILES schema/zacc-report.schema.json schema/zacc-acct-usage.schema.json
  schema/zacc-acct-bill.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/zacc)
# The guides, with their pictures; the manual pages' templates are not for
# reading.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} PATTERN man EXCLUDE)
