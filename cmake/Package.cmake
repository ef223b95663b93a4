# The Debian package, built with CPack from this build's own install rules (`cpack -G DEB` in the
# build folder, or scripts/package.sh): the executable, the systemd unit the executable writes for
# itself (the same text INSTALL writes, for the base folder /var/lib/syncservice and the user
# syncservice), the example configuration file, the documentation and the monitoring examples.
# Maintainer scripts: packaging/debian.
if(NOT TARGET syncservice)
  return()
endif()

set(SYNC_PKG_DIR ${CMAKE_BINARY_DIR}/packaging)
set(SYNC_UNIT ${SYNC_PKG_DIR}/SyncService_Castelora.service)
add_custom_command(OUTPUT ${SYNC_UNIT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SYNC_PKG_DIR}
  COMMAND ${CMAKE_COMMAND}
          "-DCMD=$<TARGET_FILE:syncservice>;--print-unit;--base-dir=/var/lib/syncservice;--service-user=syncservice;--service-executable=/usr/sbin/syncservice"
          -DOUT=${SYNC_UNIT} -P ${CMAKE_SOURCE_DIR}/cmake/RunToFile.cmake
  DEPENDS syncservice ${CMAKE_SOURCE_DIR}/cmake/RunToFile.cmake
  VERBATIM)
add_custom_command(OUTPUT ${SYNC_PKG_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SYNC_PKG_DIR}
  COMMAND ${CMAKE_COMMAND} "-DCMD=gzip;-9n;-c" -DIN=${CMAKE_SOURCE_DIR}/packaging/changelog
          -DOUT=${SYNC_PKG_DIR}/changelog.gz -P ${CMAKE_SOURCE_DIR}/cmake/RunToFile.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_command(OUTPUT ${SYNC_PKG_DIR}/syncservice.8.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SYNC_PKG_DIR}
  COMMAND ${CMAKE_COMMAND} "-DCMD=gzip;-9n;-c" -DIN=${CMAKE_SOURCE_DIR}/packaging/syncservice.8
          -DOUT=${SYNC_PKG_DIR}/syncservice.8.gz -P ${CMAKE_SOURCE_DIR}/cmake/RunToFile.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/syncservice.8
  VERBATIM)
add_custom_target(package_files ALL
  DEPENDS ${SYNC_UNIT} ${SYNC_PKG_DIR}/changelog.gz ${SYNC_PKG_DIR}/syncservice.8.gz)

install(TARGETS syncservice RUNTIME DESTINATION sbin)
install(FILES ${SYNC_UNIT} DESTINATION /lib/systemd/system)
# 0644 in the package; postinst gives it to the service's group (0660) on the first install.
install(FILES packaging/Pexallk32.dll DESTINATION /etc/syncservice)
install(FILES ${SYNC_PKG_DIR}/syncservice.8.gz DESTINATION share/man/man8)
install(FILES packaging/copyright ${SYNC_PKG_DIR}/changelog.gz DESTINATION share/doc/syncservice)
install(FILES deploy/prometheus/prometheus.yml deploy/grafana/syncservice-dashboard.json
        DESTINATION share/doc/syncservice/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME syncservice)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "syncservice maintainers <maintainers@syncservice.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "synchronisation server between field devices and an ERP database")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Mobile field applications download paged lists from the ERP's database and
 upload what they recorded offline; the server writes it into the ERP inside
 database transactions. Runs as a systemd service under its own user, with its
 configuration in /etc/syncservice and its data in /var/lib/syncservice.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The proposal PDF reads its fonts from these packages' files (setting fonts-dir).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "adduser, init-system-helpers (>= 1.54~), fonts-liberation, fonts-crosextra-carlito")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm
    ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
